; The Windows installer: a per-user installation (no administrator rights)
; into the user's local programs folder, with Start-menu and desktop
; shortcuts, an entry in the user's "Apps" list and an uninstaller.
;
; Switches, as the program's updater passes them:
;   /S        silent (NSIS's own)
;   /P        passive: the progress only, no questions
;   /R        start the program again after installing
;   /UPDATE   an update over an installed copy, keeping the user's data
;             (every installation first closes a running instance of the
;             user's, asking first when it is interactive)
;   /ARGS ... everything after it: the arguments to start the program with
;
; makensis -INPUTCHARSET UTF8 -DVERSION=1.0.1 -DFILES=<folder> -DOUTFILE=<path>
;          [-DSIGN_COMMAND=<command>]
;   FILES holds brenwick.exe, brenwick-updater.dll,
;   brenwick-shell-webview2.dll, WebView2Loader.dll and brenwick.ico.
;   SIGN_COMMAND, given the path of a file, signs it in place
;   (scripts/codesign.sh): the uninstaller before it goes into the
;   installer, and the installer once written.

Unicode true
!ifdef SIGN_COMMAND
  !uninstfinalize `${SIGN_COMMAND} "%1"` = 0
  !finalize `${SIGN_COMMAND} "%1"` = 0
!endif
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
Target amd64-unicode

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef FILES
  !error "FILES is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "Brenwick_${VERSION}_x64-setup.exe"
!endif

!define PRODUCT "브렌윅"
!define IDENTIFIER "net.velmora.brenwick"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "StrFunc.nsh"
${StrStr}

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Brenwick"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1042 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "FileDescription" "${PRODUCT} 설치 프로그램"
VIAddVersionKey /LANG=1042 "LegalCopyright" "© Velmora"

!define MUI_ICON "${FILES}\brenwick.ico"
!define MUI_UNICON "${FILES}\brenwick.ico"
!define MUI_ABORTWARNING

Var Passive
Var Update
Var Relaunch
Var LaunchArgs
Var SwapFailed
Var StateFailed

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

; Splits the command line at "/ARGS": the switches before it, the launch
; arguments (as they were written) after it.
Function .onInit
  ${GetParameters} $0
  StrCpy $LaunchArgs ""
  ${StrStr} $1 $0 "/ARGS"
  ${If} $1 != ""
    StrLen $2 $0
    StrLen $3 $1
    IntOp $2 $2 - $3
    StrCpy $0 $0 $2
    StrCpy $LaunchArgs $1 "" 5
    ; drop the one space that separates "/ARGS" from the arguments
    StrCpy $3 $LaunchArgs 1
    ${If} $3 == " "
      StrCpy $LaunchArgs $LaunchArgs "" 1
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/P" $1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/R" $1
  ${IfNot} ${Errors}
    StrCpy $Relaunch 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/UPDATE" $1
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}
  ; Without the folder page (silent, passive, an update) nobody is asked: a
  ; folder given with /D, or recorded by an earlier installation, outside
  ; the profile ends the installation.
  ${If} ${Silent}
  ${OrIf} $Passive == 1
  ${OrIf} $Update == 1
    Call InProfile
    Pop $1
    ${If} $1 != 1
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT}은 사용자 폴더($PROFILE) 안에만 설치할 수 있습니다." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; Pushes 1 when $INSTDIR lies inside the user's own profile, else 0. A
; folder that other accounts may change (C:\Brenwick, a shared drive)
; would let them replace the program the user runs, and its updates.
Function InProfile
  Push $0
  Push $1
  StrLen $0 "$PROFILE\"
  StrCpy $1 $INSTDIR $0
  ; NSIS compares texts without regard to case, as Windows paths are.
  ${If} $1 == "$PROFILE\"
  ${AndIf} $INSTDIR != "$PROFILE\"
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; The folder page accepts only a folder in the profile.
Function .onVerifyInstDir
  Call InProfile
  Pop $0
  ${If} $0 != 1
    Abort
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

Function StartProgram
  Exec '"$INSTDIR\brenwick.exe" $LaunchArgs'
FunctionEnd

; The running instance of this user goes before its files are replaced.
; Its windows are asked to close; then its process (found through the hidden window that
; the running instance keeps) is waited for, not only its mutex, which goes
; a little before the process does; one that has not ended after 15 seconds
; is ended. An interactive installation asks the user first and ends when
; the user declines.
Function CloseRunningInstance
  FindWindow $0 "${IDENTIFIER}-sic" "${IDENTIFIER}-siw"
  ${If} $0 == 0
    Return
  ${EndIf}
  ${IfNot} ${Silent}
  ${AndIf} $Passive != 1
  ${AndIf} $Update != 1
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "${PRODUCT}이 실행 중입니다.$\r$\n$\r$\n[확인]을 누르면 ${PRODUCT}을 닫고 설치를 계속합니다." IDOK close
    SetErrorLevel 4
    Quit
  close:
  ${EndIf}
  System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
  ; SYNCHRONIZE | PROCESS_TERMINATE
  System::Call 'kernel32::OpenProcess(i 0x00100001, i 0, i r1) p .r2'
  FindWindow $3 "BrenwickWebViewWindow"
  ${DoWhile} $3 != 0
    SendMessage $3 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    FindWindow $3 "BrenwickWebViewWindow" "" 0 $3
  ${Loop}
  ${If} $2 != 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i 15000) i .r4'
    ${If} $4 != 0
      DetailPrint "${PRODUCT}이 닫히지 않아 종료합니다."
      System::Call 'kernel32::TerminateProcess(p r2, i 1) i'
      System::Call 'kernel32::WaitForSingleObject(p r2, i 5000) i .r4'
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  ; The mutex goes with the process; a moment for the system to see it.
  StrCpy $R1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${IDENTIFIER}-sim") p .r0'
    ${If} $0 == 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $R1 >= 25
      Return
    ${EndIf}
    Sleep 200
    IntOp $R1 $R1 + 1
  ${Loop}
FunctionEnd

; The WebView2 runtime registers its version per machine or per user.
Function CheckWebView2
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    DetailPrint "Microsoft Edge WebView2 런타임을 찾을 수 없습니다."
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT}을 실행하려면 Microsoft Edge WebView2 런타임이 필요합니다.$\r$\n$\r$\n이 컴퓨터에서 WebView2 런타임을 찾을 수 없습니다. 설치가 끝나면 Microsoft 웹사이트(https://developer.microsoft.com/microsoft-edge/webview2/)에서 $\"Evergreen 부트스트래퍼$\"를 내려받아 설치해 주세요." /SD IDOK
  ${EndIf}
FunctionEnd

; The installation's files, listed once for the swap and for its undoing.
!macro FOR_EACH_FILE MACRO
  !insertmacro ${MACRO} "brenwick.exe"
  !insertmacro ${MACRO} "brenwick-updater.dll"
  !insertmacro ${MACRO} "brenwick-shell-webview2.dll"
  !insertmacro ${MACRO} "WebView2Loader.dll"
  !insertmacro ${MACRO} "brenwick.ico"
  !insertmacro ${MACRO} "uninstall.exe"
!macroend

; Moves $R8 to $R9, trying again for about ten seconds while another
; program (antivirus, an indexer) holds the file; sets $SwapFailed when it
; never could.
Function MoveWithRetry
  StrCpy $R7 0
  ${Do}
    ClearErrors
    Rename $R8 $R9
    ${IfNot} ${Errors}
      Return
    ${EndIf}
    IntOp $R7 $R7 + 1
    ${If} $R7 >= 20
      DetailPrint "파일을 옮길 수 없습니다: $R8"
      StrCpy $SwapFailed 1
      Return
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd

!macro MOVE FROM TO
  StrCpy $R8 "${FROM}"
  StrCpy $R9 "${TO}"
  Call MoveWithRetry
!macroend

; The old file aside, the new one in its place.
!macro SWAP_FILE NAME
  ${If} $SwapFailed == 0
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
    !insertmacro MOVE "$INSTDIR\${NAME}" "$INSTDIR\.update\old\${NAME}"
  ${EndIf}
  ${If} $SwapFailed == 0
    !insertmacro MOVE "$INSTDIR\.update\new\${NAME}" "$INSTDIR\${NAME}"
  ${EndIf}
!macroend

; The new file back, the old one in its place again.
!macro UNDO_FILE NAME
  ${If} ${FileExists} "$INSTDIR\.update\old\${NAME}"
    ${If} ${FileExists} "$INSTDIR\${NAME}"
      !insertmacro MOVE "$INSTDIR\${NAME}" "$INSTDIR\.update\new\${NAME}"
    ${EndIf}
    !insertmacro MOVE "$INSTDIR\.update\old\${NAME}" "$INSTDIR\${NAME}"
  ${EndIf}
!macroend

; Records $R6 in .update\state whole: into a new file, flushed to the disk
; and closed, then renamed over the old state in one step (replacing it,
; written through), so that a machine that goes off meanwhile leaves the
; old state or the new one, never an empty or partial file. Sets
; $StateFailed when a step fails.
Function WriteState
  StrCpy $StateFailed 0
  ClearErrors
  FileOpen $0 "$INSTDIR\.update\state.new" w
  ${If} ${Errors}
    StrCpy $StateFailed 1
    Return
  ${EndIf}
  FileWrite $0 $R6
  ${If} ${Errors}
    FileClose $0
    StrCpy $StateFailed 1
    Return
  ${EndIf}
  System::Call 'kernel32::FlushFileBuffers(p r0) i .r1'
  FileClose $0
  ${If} $1 == 0
    StrCpy $StateFailed 1
    Return
  ${EndIf}
  ; MOVEFILE_REPLACE_EXISTING (1) | MOVEFILE_WRITE_THROUGH (8)
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\.update\state.new", w "$INSTDIR\.update\state", i 9) i .r1'
  ${If} $1 == 0
    StrCpy $StateFailed 1
  ${EndIf}
FunctionEnd

!macro WRITE_STATE STATE
  StrCpy $R6 "${STATE}"
  Call WriteState
!macroend

Section "Install"
  Call CloseRunningInstance
  ; The new files go beside the old ones, which stay in use until every new
  ; one is written: a full disk or a failed write leaves the installation
  ; as it was.
  RMDir /r "$INSTDIR\.update"
  CreateDirectory "$INSTDIR\.update\old"
  ClearErrors
  SetOutPath "$INSTDIR\.update\new"
  File "${FILES}\brenwick.exe"
  File "${FILES}\brenwick-updater.dll"
  File "${FILES}\brenwick-shell-webview2.dll"
  File "${FILES}\WebView2Loader.dll"
  File "${FILES}\brenwick.ico"
  WriteUninstaller "$INSTDIR\.update\new\uninstall.exe"
  SetOutPath "$INSTDIR"
  ${If} ${Errors}
    RMDir /r "$INSTDIR\.update"
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} 파일을 쓸 수 없어 설치하지 못했습니다. 디스크 공간을 확인하고 다시 설치해 주세요. 설치되어 있던 ${PRODUCT}은 그대로입니다." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
  ; Then the swap, file by file, recorded first: the program finishes it at
  ; its next start when the machine goes off half-way (or undoes it, once
  ; "rollback" is recorded), so that it never runs from files of two
  ; builds. A file that stays held undoes the whole swap.
  StrCpy $SwapFailed 0
  !insertmacro WRITE_STATE "swap"
  ${If} $StateFailed == 1
    ; Not one file moved yet: the installation stands as it was.
    RMDir /r "$INSTDIR\.update"
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} 설치 상태를 기록할 수 없어 설치하지 못했습니다. 디스크를 확인하고 다시 설치해 주세요. 설치되어 있던 ${PRODUCT}은 그대로입니다." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
  !insertmacro FOR_EACH_FILE SWAP_FILE
  ${If} $SwapFailed == 1
    ; Undone all the same when "rollback" cannot be recorded: "swap" stays
    ; whole, and a start that finds the undoing unfinished carries the swap
    ; forward instead, to one build's files either way.
    !insertmacro WRITE_STATE "rollback"
    ${If} $StateFailed == 1
      DetailPrint "설치 상태를 기록할 수 없습니다: rollback"
    ${EndIf}
    StrCpy $SwapFailed 0
    !insertmacro FOR_EACH_FILE UNDO_FILE
    ; Undone in full, or left for the program's next start to finish.
    ${If} $SwapFailed == 0
      RMDir /r "$INSTDIR\.update"
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "다른 프로그램이 ${PRODUCT} 파일을 사용하고 있어 설치하지 못했습니다. 설치되어 있던 ${PRODUCT}으로 되돌렸습니다. 잠시 후 다시 설치해 주세요." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
  RMDir /r "$INSTDIR\.update"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\brenwick.exe" "" "$INSTDIR\brenwick.ico"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\brenwick.exe" "" "$INSTDIR\brenwick.ico"
  ; For support calls: the program's log folder (made now, so that the entry
  ; opens before the first run too) and the diagnostic report, written into
  ; that folder and opened.
  CreateDirectory "$LOCALAPPDATA\${IDENTIFIER}\logs"
  CreateShortcut "$SMPROGRAMS\${PRODUCT} 로그 폴더.lnk" "$LOCALAPPDATA\${IDENTIFIER}\logs"
  CreateShortcut "$SMPROGRAMS\${PRODUCT} 진단 보고서.lnk" "$INSTDIR\brenwick.exe" "--diagnose --open" "$INSTDIR\brenwick.ico"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brenwick.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Velmora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  Call CheckWebView2

  ${If} $Relaunch == 1
    Call StartProgram
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; The program rewrites these at every start; without it they point nowhere.
  DeleteRegKey HKCU "Software\Classes\quillo"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT} 로그 폴더.lnk"
  Delete "$SMPROGRAMS\${PRODUCT} 진단 보고서.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  ; The log folder stays: it is the user's record of what happened.
  Delete "$INSTDIR\brenwick.exe"
  Delete "$INSTDIR\brenwick-updater.dll"
  Delete "$INSTDIR\brenwick-shell-webview2.dll"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\brenwick.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /r "$INSTDIR\.update"
  RMDir "$INSTDIR"
SectionEnd

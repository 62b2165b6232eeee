; The Windows installer: a per-user installation (no administrator rights)
; into the user's local programs folder, with Start-menu and desktop
; shortcuts, an entry in the user's "Apps" list and an uninstaller.
;
; Switches, as the program's updater passes them:
;   /S        silent (NSIS's own)
;   /P        passive: the progress only, no questions
;   /R        start the program again after installing
;   /UPDATE   an update over an installed copy: wait for the running
;             instance to end (asking it to close when it does not), keep
;             the user's data
;   /ARGS ... everything after it: the arguments to start the program with
;
; makensis -INPUTCHARSET UTF8 -DVERSION=1.0.1 -DFILES=<folder> -DOUTFILE=<path>
;   FILES holds brenwick.exe, brenwick-updater.dll,
;   brenwick-shell-webview2.dll, WebView2Loader.dll and brenwick.ico.

Unicode true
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

; Waits up to about ten seconds for the running instance (its per-user
; mutex) to go; asks its windows to close half-way.
Function WaitForRunningInstance
  StrCpy $R1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${IDENTIFIER}-sim") p .r0'
    ${If} $0 == 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $R1 == 25
      FindWindow $2 "BrenwickWebViewWindow"
      ${DoWhile} $2 != 0
        SendMessage $2 ${WM_CLOSE} 0 0 /TIMEOUT=2000
        FindWindow $2 "BrenwickWebViewWindow" "" 0 $2
      ${Loop}
    ${EndIf}
    ${If} $R1 >= 50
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

Section "Install"
  ${If} $Update == 1
    Call WaitForRunningInstance
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${FILES}\brenwick.exe"
  File "${FILES}\brenwick-updater.dll"
  File "${FILES}\brenwick-shell-webview2.dll"
  File "${FILES}\WebView2Loader.dll"
  File "${FILES}\brenwick.ico"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\brenwick.exe" "" "$INSTDIR\brenwick.ico"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\brenwick.exe" "" "$INSTDIR\brenwick.ico"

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
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$INSTDIR\brenwick.exe"
  Delete "$INSTDIR\brenwick-updater.dll"
  Delete "$INSTDIR\brenwick-shell-webview2.dll"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\brenwick.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

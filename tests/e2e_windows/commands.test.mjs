// The host commands of the Windows program under Wine, sent through the
// stand-in window shell as the page would send them. PowerShell and the
// file manager are the recording stand-ins, installed beside the program,
// which its search order looks at first; each records the command line it
// received (GetCommandLineW) and how it split it. The temporary folder and
// the chosen save folder have Korean names with spaces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, install, launch, setUserEnvironment, waitUntil, windowsPath } from './lib/wine.mjs';

// A 1 × 1 PNG picture.
const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

function recorded(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

test('print, print folder, clipboard, save and share reach PowerShell and explorer with the exact command lines', async () => {
  const installed = install({ standIns: true });
  const temp = path.join(installed.root, '임시 폴더');
  const saveFolder = path.join(installed.root, '사진 저장');
  mkdirSync(temp);
  mkdirSync(saveFolder);
  const record = path.join(installed.root, 'record.jsonl');
  const tempWin = windowsPath(temp);
  const saveWin = windowsPath(saveFolder);
  // Wine takes TMP and TEMP from the user's registry environment, as
  // Windows does, not from the starting shell.
  const restore = setUserEnvironment({ TMP: tempWin, TEMP: tempWin });
  const run = launch(installed, {
    env: {
      BRENWICK_RECORDER_LOG: windowsPath(record),
      // The folder dialog's answer: the stand-in prints it as PowerShell would.
      BRENWICK_RECORDER_STDOUT: `${saveWin}\r\n`,
    },
    requests: [
      { command: 'print_borderless', args: { imageData: `data:image/png;base64,${png}` } },
      { command: 'execute_print' },
      { command: 'open_print_folder' },
      { command: 'copy_image_to_clipboard', args: { imageData: png } },
      { command: 'save_to_folder', args: { imageData: png, filename: '우리 반.png', sourceUrl: 'https://tools.velmora.net' } },
      { command: 'share_url', args: { url: 'https://example.com/a?b=1', title: 'Say "hi"', text: '' } },
    ],
  });
  try {
    const answers = await waitUntil(() => {
      const all = run.events().filter((e) => e.event === 'answer');
      return all.length === 6 ? all : undefined;
    }, { what: 'six answers', timeout: 90000 });
    const printFolder = `${tempWin}\\brenwick_print_images`;
    const picture = `${printFolder}\\print_001.png`;
    const clipboardFile = `${tempWin}\\brenwick_clipboard_temp.png`;
    const saved = `${saveWin}\\우리 반.png`;
    assert.deepEqual(answers.map((a) => [a.command, 'value' in a ? a.value : a.error]), [
      ['print_borderless', picture],
      ['execute_print', null],
      ['open_print_folder', null],
      ['copy_image_to_clipboard', null],
      ['save_to_folder', saved],
      ['share_url', null],
    ]);
    assert.ok(existsSync(path.join(saveFolder, '우리 반.png')), 'the picture was saved into the Korean folder');
    // The Internet zone mark, as a browser's download has. Wine keeps no
    // streams on its Unix file system: the stream is a file of that name.
    assert.equal(readFileSync(path.join(saveFolder, '우리 반.png:Zone.Identifier'), 'utf8'),
      '[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://tools.velmora.net\r\n');
    assert.ok(existsSync(path.join(temp, 'brenwick_print_images', 'print_001.png')));

    // Detached starts (print, open folder, share) record a moment later.
    const starts = await waitUntil(() => {
      const all = recorded(record);
      return all.length === 5 ? all : undefined;
    }, { what: 'five starts of the stand-ins', timeout: 30000 });
    const byProgram = (name, needle) => starts.find((s) => s.program.toLowerCase() === name && s.command_line.includes(needle));

    const printScript = `$v = New-Object -ComObject WIA.Vector; $v.Add('${picture}'); `
      + '$dialog = New-Object -ComObject WIA.CommonDialog; $dialog.ShowPhotoPrintingWizard($v)';
    const print = byProgram('powershell', 'WIA.Vector');
    assert.equal(print.command_line, `"powershell" -ExecutionPolicy Bypass -WindowStyle Hidden -Command "${printScript}"`);
    assert.deepEqual(print.args, ['-ExecutionPolicy', 'Bypass', '-WindowStyle', 'Hidden', '-Command', printScript]);

    const explorer = byProgram('explorer', 'brenwick_print_images');
    assert.equal(explorer.command_line, `"explorer" "${printFolder}"`);
    assert.deepEqual(explorer.args, [printFolder]);

    const clipboard = byProgram('powershell', 'Clipboard');
    assert.deepEqual(clipboard.args, ['-Command', 'Add-Type -AssemblyName System.Windows.Forms; '
      + `[System.Windows.Forms.Clipboard]::SetImage([System.Drawing.Image]::FromFile('${clipboardFile}'))`]);

    const save = byProgram('powershell', 'FolderBrowserDialog');
    assert.equal(save.args.length, 2);
    assert.equal(save.args[0], '-Command');
    assert.match(save.args[1], /^Add-Type -AssemblyName System\.Windows\.Forms; \$f = New-Object System\.Windows\.Forms\.FolderBrowserDialog; \$f\.SelectedPath = '.+'; if/);

    // The share script holds double quotes and line feeds: the child must
    // split its command line back into exactly the four arguments.
    const share = byProgram('powershell', 'DataPackage');
    assert.deepEqual(share.args.slice(0, 3), ['-ExecutionPolicy', 'Bypass', '-Command']);
    assert.equal(share.args.length, 4);
    const lines = share.args[3].split('\n');
    assert.equal(lines.length, 13);
    assert.ok(lines.includes('            $dataPackage.Properties.Title = "Say `"hi`""'), share.args[3]);
    assert.ok(lines.includes('            $dataPackage.SetWebLink([Uri]::new("https://example.com/a?b=1"))'), share.args[3]);
  } finally {
    await run.quit();
    restore();
  }
});

// A folder on PATH that another account can write, ahead of every other
// (WINEPATH puts it first under Wine): a powershell.exe put there is not the
// one the program starts; the system's own is.
test('a powershell.exe planted in a folder ahead on PATH is never started', async () => {
  const installed = install();
  const planted = path.join(installed.root, 'planted');
  mkdirSync(planted);
  copyFileSync(path.join(buildDir, 'tools/recorder/bin/powershell.exe'), path.join(planted, 'powershell.exe'));
  const record = path.join(installed.root, 'record.jsonl');
  const run = launch(installed, {
    env: { WINEPATH: windowsPath(planted), BRENWICK_RECORDER_LOG: windowsPath(record) },
    requests: [
      { command: 'print_borderless', args: { imageData: `data:image/png;base64,${png}` } },
      { command: 'copy_image_to_clipboard', args: { imageData: png } },
    ],
  });
  try {
    const answers = await waitUntil(() => {
      const all = run.events().filter((e) => e.event === 'answer');
      return all.length === 2 ? all : undefined;
    }, { what: 'two answers', timeout: 90000 });
    // The clipboard command waits for the PowerShell it started.
    assert.deepEqual(answers.map((a) => [a.command, 'error' in a ? a.error : null]), [
      ['print_borderless', null],
      ['copy_image_to_clipboard', null],
    ]);
    assert.deepEqual(recorded(record), []);
  } finally {
    await run.quit();
  }
});

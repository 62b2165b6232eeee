// The photo tool: draws a picture for the member and asks the launcher to
// print, copy or save it. ?auto=print (or a comma list of steps) runs the
// requests on load, each after the reply to the one before.
(function () {
  'use strict';
  const bridge = window.toolBridge;
  const canvas = document.getElementById('photo');
  const split = bridge.params.get('layout') === 'split';
  const filename = bridge.params.get('filename') || 'brenwick-photo.png';

  function drawPicture() {
    const g = canvas.getContext('2d');
    const sky = g.createLinearGradient(0, 0, 0, canvas.height);
    sky.addColorStop(0, '#93c5fd');
    sky.addColorStop(1, '#e0f2fe');
    g.fillStyle = sky;
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = '#fbbf24';
    g.beginPath();
    g.arc(660, 110, 60, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = '#34d399';
    g.fillRect(0, 420, canvas.width, 140);
    const colours = ['#ef4444', '#f59e0b', '#8b5cf6', '#ec4899', '#3b82f6'];
    colours.forEach((colour, i) => drawFlower(g, 110 + i * 145, 430, colour));
    g.fillStyle = '#1f2937';
    g.font = 'bold 44px sans-serif';
    g.textAlign = 'center';
    const name = bridge.member.memName || '손님';
    g.fillText(name + ' 선생님의 사진', canvas.width / 2, 90);
    g.font = '24px sans-serif';
    g.fillText(new Date().toLocaleDateString('ko-KR'), canvas.width / 2, 135);
    if (split) drawSplitGrid(g);
  }

  function drawFlower(g, x, y, colour) {
    g.strokeStyle = '#065f46';
    g.lineWidth = 6;
    g.beginPath();
    g.moveTo(x, y);
    g.lineTo(x, y - 90);
    g.stroke();
    g.fillStyle = colour;
    for (let i = 0; i < 6; i++) {
      const a = (i * Math.PI) / 3;
      g.beginPath();
      g.arc(x + Math.cos(a) * 22, y - 90 + Math.sin(a) * 22, 16, 0, Math.PI * 2);
      g.fill();
    }
    g.fillStyle = '#fde047';
    g.beginPath();
    g.arc(x, y - 90, 14, 0, Math.PI * 2);
    g.fill();
  }

  function drawSplitGrid(g) {
    g.strokeStyle = 'rgba(31,41,55,0.7)';
    g.setLineDash([12, 8]);
    g.lineWidth = 3;
    g.beginPath();
    g.moveTo(canvas.width / 2, 0);
    g.lineTo(canvas.width / 2, canvas.height);
    g.moveTo(0, canvas.height / 2);
    g.lineTo(canvas.width, canvas.height / 2);
    g.stroke();
    g.setLineDash([]);
  }

  function imageData() {
    return canvas.toDataURL('image/png');
  }

  // Each step is [action, data-maker]; the aliases cover the usual flows.
  const steps = {
    print_borderless: () => ({ imageData: imageData() }),
    execute_print: () => undefined,
    open_print_folder: () => undefined,
    copy_image_to_clipboard: () => ({ imageData: imageData() }),
    save_to_folder: () => ({ imageData: imageData(), filename }),
    check_host: () => undefined,
  };
  const aliases = {
    print: ['print_borderless', 'execute_print'],
    store: ['print_borderless'],
    execute: ['execute_print'],
    folder: ['open_print_folder'],
    copy: ['copy_image_to_clipboard'],
    save: ['save_to_folder'],
    check: ['check_host'],
  };

  function run(action) {
    return bridge.request(action, steps[action]());
  }

  async function runAuto(list) {
    const actions = list.split(',').flatMap((word) => aliases[word.trim()] || [word.trim()]);
    for (const action of actions) {
      if (!steps[action]) {
        console.log('tool-auto unknown step ' + action);
        continue;
      }
      await run(action);
    }
    console.log('tool-auto-done ' + list);
  }

  if (split) document.getElementById('title').textContent = '✂️ 사진 쪼개기';
  bridge.showMember();
  drawPicture();
  document.getElementById('printBtn').onclick = () => run('print_borderless');
  document.getElementById('executeBtn').onclick = () => run('execute_print');
  document.getElementById('folderBtn').onclick = () => run('open_print_folder');
  document.getElementById('copyBtn').onclick = () => run('copy_image_to_clipboard');
  document.getElementById('saveBtn').onclick = () => run('save_to_folder');
  document.getElementById('checkBtn').onclick = () => run('check_host');
  const auto = bridge.params.get('auto');
  if (auto) runAuto(auto);
})();

// Shared by the stand-in's tool pages: talks to the launcher page by window
// messages ({action, data} out, {action, success, result | error} back) and
// shows every reply in #replies, one line each, and on the console as
// "tool-reply <json>" so end-to-end tests can read it.
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const member = {
    memNo: params.get('memNo') || '',
    memName: params.get('memName') || '',
  };
  const handlers = [];
  const framed = window.parent !== window;

  // The reply names the launcher may answer an action with.
  function replyNames(action) {
    const names = [action + '_result'];
    if (action === 'copy_image_to_clipboard') names.push('copy_image_result');
    return names;
  }

  function send(action, data) {
    const message = data === undefined ? { action } : { action, data };
    console.log('tool-request ' + action);
    if (!framed) {
      showLine({ action, success: false, error: '런처 안에서 열리지 않았습니다' });
      return;
    }
    parent.postMessage(message, '*');
  }

  // Long results (for example a data URL) are shortened on the page only.
  function describe(reply) {
    const copy = Object.assign({}, reply);
    if (typeof copy.result === 'string' && copy.result.length > 300) {
      copy.result = copy.result.slice(0, 300) + '…';
    }
    return JSON.stringify(copy);
  }

  function showLine(reply) {
    const list = document.getElementById('replies');
    if (!list) return;
    const item = document.createElement('li');
    item.dataset.action = String(reply.action);
    item.dataset.success = String(reply.success);
    item.className = reply.success === false ? 'failure' : 'success';
    item.textContent = describe(reply);
    list.appendChild(item);
  }

  window.addEventListener('message', (event) => {
    if (!framed || event.source !== window.parent) return;
    const reply = event.data;
    if (!reply || typeof reply !== 'object' || typeof reply.action !== 'string') return;
    console.log('tool-reply ' + JSON.stringify(reply));
    showLine(reply);
    handlers.slice().forEach((handler) => handler(reply));
  });

  // Resolves with the first reply to `action`.
  function request(action, data) {
    return new Promise((resolve) => {
      const names = replyNames(action);
      const handler = (reply) => {
        if (!names.includes(reply.action)) return;
        handlers.splice(handlers.indexOf(handler), 1);
        resolve(reply);
      };
      handlers.push(handler);
      send(action, data);
    });
  }

  function showMember() {
    const label = document.getElementById('member');
    if (!label) return;
    label.textContent = member.memNo
      ? member.memName + ' 선생님 (회원 번호 ' + member.memNo + ')'
      : '회원 정보 없음';
  }

  window.toolBridge = { params, member, framed, send, request, showMember };
})();

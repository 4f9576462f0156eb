// How message pieces are drawn, shared by the transcript and the share picture: the role's
// pill, formulas by KaTeX and code by highlight.js, from the elements the app's safe HTML holds.
// The app runs each renderer in the page before the first piece that needs it.
'use strict';

(() => {
  function renderMath(element) {
    const tex = element.textContent.trim();
    const display = element.classList.contains('math-display');
    const rendered = document.createElement(display ? 'div' : 'span');
    rendered.className = element.className;
    if (tex) katex.render(tex, rendered, { displayMode: display, throwOnError: false });
    return rendered;
  }

  // A block however short: a one-line fence is still a listing.
  function renderCode(code, language, text) {
    const pre = document.createElement('pre');
    const rendered = document.createElement('code');
    rendered.className = code.className;
    if (hljs.getLanguage(language)) {
      rendered.innerHTML = hljs.highlight(language, text, true).value;
      rendered.classList.add('hljs');
    } else {
      rendered.textContent = text;
    }
    pre.appendChild(rendered);
    return pre;
  }

  // FNV-1a over the UTF-16 code units, with the length to keep collisions apart.
  function hashOf(text) {
    let hash = 0x811c9dc5;
    for (let i = 0; i < text.length; i++) {
      hash ^= text.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193);
    }
    return (hash >>> 0).toString(16) + ':' + text.length;
  }

  // Replaces the formulas and the code with a language in `body` by their drawn forms.
  // `reuse(key, render)` may hand back an element drawn earlier for the same key instead.
  function renderPieces(body, reuse = (key, render) => render()) {
    for (const element of body.querySelectorAll('.math-inline, .math-display')) {
      const key = element.className + '\n' + element.textContent;
      element.replaceWith(reuse(key, () => renderMath(element)));
    }
    for (const code of body.querySelectorAll('code[class^="language-"]')) {
      const language = code.className.slice('language-'.length);
      const text = code.textContent.trim();
      // One-line code is keyed by its text, longer code by a hash of it.
      const key = text.includes('\n') ? language + '\n' + hashOf(text) : language + '\n' + text;
      const rendered = reuse(key, () => renderCode(code, language, text));
      const pre = code.parentElement && code.parentElement.tagName === 'PRE' ? code.parentElement
                                                                              : code;
      pre.replaceWith(rendered);
    }
  }

  // The pill that names a block's role: a bar in the role's colour and its sign.
  function rolePill(block) {
    const pill = document.createElement('span');
    pill.className = 'pill';
    const bar = document.createElement('span');
    bar.className = 'bar';
    bar.style.backgroundColor = block.roleColor;
    const sign = document.createElement('span');
    sign.className = 'sign';
    sign.textContent = block.roleSign;
    pill.append(bar, sign);
    return pill;
  }

  window.pieces = { renderPieces, rolePill };
})();

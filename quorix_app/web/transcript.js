// The transcript page. It runs in its own script world; the app calls `transcript.*` with
// typed arguments and hears back through the one "quorix" message handler.
'use strict';

(() => {
  const blocksEl = document.getElementById('blocks');
  const fabHolder = document.getElementById('fab-holder');
  const fab = document.getElementById('fab');
  const scroller = document.scrollingElement;

  const labels = {};
  let hiddenActions = new Set();

  // The app sends lists as objects keyed by position and flags as 0 or 1.
  const listOf = (object) => Object.values(object || {});

  function post(action, id = '', value = '', number = 0) {
    window.webkit.messageHandlers.quorix.postMessage({ action, id, value, number });
  }

  // Rendered formulas and highlighted code of each block, by kind and text, so an update
  // that leaves them unchanged moves the finished elements instead of rendering again. The
  // same text may appear more than once, so each key holds a list.
  const renderedByBlock = new Map();

  function takeRendered(previous, next, key, render) {
    const kept = previous.get(key);
    const rendered = kept && kept.length ? kept.shift() : render();
    if (!next.has(key)) next.set(key, []);
    next.get(key).push(rendered);
    return rendered;
  }

  function renderPieces(blockId, body) {
    const previous = renderedByBlock.get(blockId) || new Map();
    const next = new Map();
    pieces.renderPieces(body, (key, render) => takeRendered(previous, next, key, render));
    for (const image of body.querySelectorAll('img.image-card')) {
      image.addEventListener('error', () => showBrokenImage(image), { once: true });
    }
    renderedByBlock.set(blockId, next);
  }

  function showBrokenImage(image) {
    const tile = document.createElement('div');
    tile.className = 'image-card broken';
    tile.dataset.failed = image.src;
    tile.textContent = labels.imageError || '';
    image.replaceWith(tile);
  }

  // A block is an empty shell until it comes near the view, so a switch to a long chat
  // lays out and paints its first screen without building every block.
  const waitingBlocks = new Map();
  const nearView = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const block = entry.isIntersecting && waitingBlocks.get(entry.target);
      if (block) fillBlock(entry.target, block);
    }
  }, { rootMargin: '800px 0px' });

  // Builds the blocks within reach of the view at once, so the first frame shows them.
  function fillNearView() {
    const reach = 800;
    for (const element of blocksEl.children) {
      const block = waitingBlocks.get(element);
      if (!block) continue;
      const place = element.getBoundingClientRect();
      if (place.bottom < -reach) continue;
      if (place.top > innerHeight + reach) break;
      fillBlock(element, block);
    }
  }

  // A thinking section opened or folded by the user stays so through the updates of its
  // phase (thinking, then done), by block id.
  const reasoningChoices = new Map();

  function keepReasoningChoice(blockId, body) {
    const details = body.querySelector('details.reasoning');
    const choice = reasoningChoices.get(blockId);
    if (details && choice && choice.phase === details.dataset.phase) details.open = choice.open;
  }

  // The seconds of thinking still going on, counted here so they move between updates.
  let thinkingTimer = 0;

  function countThinking() {
    const counters = blocksEl.querySelectorAll('.reasoning-elapsed[data-since]');
    for (const counter of counters) {
      const seconds = Math.max(0, Math.floor((Date.now() - Number(counter.dataset.since)) / 1000));
      counter.textContent = (labels.secondsShort || '{n}').replace('{n}', seconds);
    }
    if (counters.length && !thinkingTimer) {
      thinkingTimer = setInterval(countThinking, 1000);
    } else if (!counters.length && thinkingTimer) {
      clearInterval(thinkingTimer);
      thinkingTimer = 0;
    }
  }

  function setBody(element, blockId, html) {
    element.innerHTML = html;
    keepReasoningChoice(blockId, element);
    renderPieces(blockId, element);
    countThinking();
  }

  // The bar's width follows its shown buttons, so a button coming or going animates it.
  function fitActions(actions) {
    const shown = [...actions.children].filter((button) => !button.hidden).length;
    actions.style.setProperty('--shown', shown);
  }

  // An icon-only button's tooltip and the name a screen reader reads.
  function nameButton(button, text) {
    button.title = text || '';
    button.setAttribute('aria-label', text || '');
  }

  // A screen reader announces each message by who wrote it, and waits for a streaming
  // answer to finish before reading it.
  function describeBlock(element, roleClass, inProgress) {
    element.setAttribute('aria-label', labels['role-' + roleClass] || '');
    element.classList.toggle('in-progress', inProgress);
    element.setAttribute('aria-busy', inProgress ? 'true' : 'false');
  }

  function actionButton(name) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'action action-' + name;
    button.dataset.action = name;
    nameButton(button, labels[name]);
    button.hidden = hiddenActions.has(name);
    const icon = document.createElement('span');
    icon.className = 'icon';
    button.appendChild(icon);
    return button;
  }

  function buildBlock(block) {
    const element = document.createElement('article');
    element.className = 'block role-' + block.roleClass;
    element.dataset.role = block.roleClass;
    describeBlock(element, block.roleClass, !!block.inProgress);
    element.classList.toggle('tool-line', !!block.toolLine);
    element.dataset.id = block.id;
    element.classList.add('waiting');
    waitingBlocks.set(element, block);
    nearView.observe(element);
    return element;
  }

  // Fills a shell where it lies; a shell above the view moves the view with it.
  function fillBlock(element, block) {
    keepingViewStill(element, () => fillShell(element, block));
  }

  function fillShell(element, block) {
    nearView.unobserve(element);
    waitingBlocks.delete(element);
    element.classList.remove('waiting');

    const head = document.createElement('div');
    head.className = 'head';
    const spinner = document.createElement('span');
    spinner.className = 'spinner';
    const pill = pieces.rolePill(block);
    // The block's label already says whose message it is.
    pill.setAttribute('aria-hidden', 'true');
    head.append(pill, spinner);

    const body = document.createElement('div');
    body.className = 'body';
    setBody(body, block.id, block.html);

    const actions = document.createElement('div');
    actions.className = 'actions';
    for (const name of listOf(block.actions)) actions.appendChild(actionButton(name));
    fitActions(actions);

    element.append(head, body, actions);
    countThinking();
  }

  // A block that changes above the view would push what is read up or down: the view moves
  // with it.
  function keepingViewStill(element, change) {
    const above = element.getBoundingClientRect().bottom <= 0;
    const heightBefore = above ? element.offsetHeight : 0;
    change();
    if (above) scroller.scrollTop += element.offsetHeight - heightBefore;
  }

  function replaceBody(element, id, html) {
    if (!element) return;
    const waiting = waitingBlocks.get(element);
    if (waiting) {
      waiting.html = html;
    } else {
      keepingViewStill(element, () => setBody(element.querySelector('.body'), id, html));
    }
  }

  function blockElement(id) {
    for (const element of blocksEl.children) {
      if (element.dataset.id === id) return element;
    }
    return null;
  }

  // The mark of a search's match: it fades after a moment, or goes at the next click.
  const markShownFor = 4000;
  const markFadesFor = 600;
  let markTimer = 0;

  function clearMark() {
    clearTimeout(markTimer);
    markTimer = 0;
    for (const mark of blocksEl.querySelectorAll('mark.search-mark')) {
      const parent = mark.parentNode;
      mark.replaceWith(...mark.childNodes);
      parent.normalize();
    }
    for (const target of blocksEl.querySelectorAll('.search-target')) {
      target.classList.remove('search-target');
    }
  }

  // Wraps the first text in `element` that reads `text` ignoring case; null when none does
  // within one run of text (a match across formatting marks the whole block instead).
  function markText(element, text) {
    const wanted = text.toLocaleLowerCase();
    if (!wanted) return null;
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const lower = node.data.toLocaleLowerCase();
      const at = lower.indexOf(wanted);
      // Lower case of another length would misplace the mark.
      if (at < 0 || lower.length !== node.data.length) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + wanted.length);
      const mark = document.createElement('mark');
      mark.className = 'search-mark';
      range.surroundContents(mark);
      return mark;
    }
    return null;
  }

  // Scrolling, with the page's own timing so the caller can wait for the end.
  function cubicBezier(x1, y1, x2, y2) {
    const at = (a, b, t) => 3 * a * t * (1 - t) * (1 - t) + 3 * b * t * t * (1 - t) + t * t * t;
    return (x) => {
      let low = 0;
      let high = 1;
      for (let i = 0; i < 20; i++) {
        const mid = (low + high) / 2;
        if (at(x1, x2, mid) < x) low = mid;
        else high = mid;
      }
      return at(y1, y2, (low + high) / 2);
    };
  }
  const fastOutSlowIn = cubicBezier(0.4, 0, 0.2, 1);
  const easeInOut = cubicBezier(0.42, 0, 0.58, 1);

  function maxScroll() {
    return Math.max(0, scroller.scrollHeight - scroller.clientHeight);
  }

  // Takes the whole duration even when already there: a caller that then goes to the end as
  // it is by that time also reaches blocks the app sent just after asking.
  function animateScroll(target, duration, curve) {
    return new Promise((resolve) => {
      const from = scroller.scrollTop;
      const start = performance.now();
      if (document.hidden) {
        scroller.scrollTop = target;
        resolve();
        return;
      }
      const step = (now) => {
        const t = Math.min(1, (now - start) / duration);
        scroller.scrollTop = from + (target - from) * curve(t);
        if (t < 1) requestAnimationFrame(step);
        else resolve();
      };
      requestAnimationFrame(step);
    });
  }

  // The jump button: shown when the list is longer than the window; points up past half way.
  let autoHide = true;
  let hideTimer = 0;

  function refreshFab() {
    const max = maxScroll();
    fab.classList.toggle('gone', max <= 0);
    fab.classList.toggle('up', max > 0 && scroller.scrollTop >= max / 2);
    nameButton(fab, fab.classList.contains('up') ? labels.toTop : labels.toBottom);
  }

  function bringFabBack() {
    fabHolder.classList.remove('away');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => fabHolder.classList.add('away'), 3000);
  }

  let scrollPosted = false;
  window.addEventListener('scroll', () => {
    refreshFab();
    if (autoHide && fabHolder.classList.contains('away')) bringFabBack();
    if (scrollPosted) return;
    scrollPosted = true;
    requestAnimationFrame(() => {
      scrollPosted = false;
      post('scroll', '', '', scroller.scrollTop);
    });
  });
  new ResizeObserver(refreshFab).observe(blocksEl);

  const pull = pullSwitch.createPullSwitch(scroller, document.getElementById('switch-indicator'),
                                           (direction) => post('switch', '', direction));

  // Another chat reached by a pull slides in from where the pull pointed.
  function arrive(from) {
    blocksEl.classList.remove('arrive-from-above', 'arrive-from-below');
    if (!from) return;
    // Read the layout so the animation starts again when the same class comes back.
    void blocksEl.offsetWidth;
    blocksEl.classList.add('arrive-from-' + from);
  }

  fab.addEventListener('click', async () => {
    if (fab.classList.contains('up')) await transcript.scrollToTop();
    else await transcript.scrollToBottom();
    refreshFab();
  });

  // What the user does in a block goes to the app.
  blocksEl.addEventListener('click', (event) => {
    const block = event.target.closest('.block');
    const id = block ? block.dataset.id : '';
    const summary = event.target.closest('details.reasoning > summary');
    if (summary) {
      // The click opens or folds the section after this.
      const details = summary.parentElement;
      reasoningChoices.set(id, { phase: details.dataset.phase, open: !details.open });
      return;
    }
    const link = event.target.closest('a[href]');
    if (link) {
      event.preventDefault();
      post('link', id, link.href);
      return;
    }
    const button = event.target.closest('button.action');
    if (button) {
      post(button.dataset.action, id);
      return;
    }
    const image = event.target.closest('.image-card');
    if (image) {
      if (image.dataset.failed) post('imageError', id, image.dataset.failed);
      else post('image', id, image.dataset.image);
      return;
    }
    const audio = event.target.closest('.audio-toggle');
    if (audio) post('audio', audio.closest('.audio-card').dataset.audio, 'toggle');
  });

  blocksEl.addEventListener('change', (event) => {
    const slider = event.target.closest('.audio-card input[type="range"]');
    if (slider) {
      post('audio', slider.closest('.audio-card').dataset.audio, 'seek', slider.valueAsNumber / 1000);
    }
  });

  // Right click asks for the message's actions, unless there is a selection to copy.
  blocksEl.addEventListener('contextmenu', (event) => {
    const block = event.target.closest('.block');
    if (!block || !window.getSelection().isCollapsed || event.target.closest('a[href]')) return;
    event.preventDefault();
    post('menu', block.dataset.id);
  });

  document.addEventListener('pointerdown', () => {
    if (markTimer) clearMark();
  }, true);

  let pressTimer = 0;
  blocksEl.addEventListener('pointerdown', (event) => {
    const block = event.target.closest('.block');
    if (event.pointerType !== 'touch' || !block) return;
    pressTimer = setTimeout(() => post('menu', block.dataset.id), 500);
  });
  for (const type of ['pointerup', 'pointercancel', 'pointermove']) {
    blocksEl.addEventListener(type, () => clearTimeout(pressTimer));
  }

  window.transcript = {
    setBlocks(blocks, keepScroll, from) {
      renderedByBlock.clear();
      if (!keepScroll) reasoningChoices.clear();
      nearView.disconnect();
      waitingBlocks.clear();
      blocksEl.replaceChildren(...listOf(blocks).map(buildBlock));
      if (keepScroll) {
        // The same chat again: every block as it was, so the view stays where it is.
        for (const [element, block] of [...waitingBlocks]) fillShell(element, block);
      } else {
        scroller.scrollTop = 0;
        fillNearView();
      }
      arrive(from);
      refreshFab();
    },
    updateBlock(id, html) {
      replaceBody(blockElement(id), id, html);
    },
    setBodies(bodies) {
      const blocksById = new Map([...blocksEl.children].map((element) => [element.dataset.id, element]));
      for (const [id, html] of Object.entries(bodies || {})) {
        replaceBody(blocksById.get(id), id, html);
      }
    },
    setInProgress(id, inProgress) {
      const element = blockElement(id);
      if (element) describeBlock(element, element.dataset.role, !!inProgress);
    },
    setLabels(given) {
      Object.assign(labels, given);
      for (const button of blocksEl.querySelectorAll('button.action')) {
        nameButton(button, labels[button.dataset.action]);
      }
      for (const element of blocksEl.children) {
        describeBlock(element, element.dataset.role, element.classList.contains('in-progress'));
      }
      refreshFab();
    },
    setHiddenActions(names) {
      hiddenActions = new Set(listOf(names));
      for (const button of blocksEl.querySelectorAll('button.action')) {
        button.hidden = hiddenActions.has(button.dataset.action);
      }
      for (const actions of blocksEl.querySelectorAll('.actions')) fitActions(actions);
    },
    setTheme(dark, accent) {
      dark = !!dark;
      document.body.classList.toggle('dark', dark);
      document.getElementById('code-light').disabled = dark;
      document.getElementById('code-dark').disabled = !dark;
      document.documentElement.style.setProperty('--accent', accent);
    },
    setSoftWrap(wrap) {
      document.body.classList.toggle('soft-wrap', !!wrap);
    },
    setFabAutoHide(enabled) {
      autoHide = !!enabled;
    },
    refreshFab,
    setPullSwitch(enabled) {
      pull.setEnabled(enabled);
    },
    endPullSwitch() {
      pull.release();
    },
    setAudio(id, playing, position) {
      for (const card of blocksEl.querySelectorAll('.audio-card')) {
        if (card.dataset.audio !== id) continue;
        card.classList.toggle('playing', !!playing);
        const slider = card.querySelector('input[type="range"]');
        if (slider) slider.value = Math.round(position * 1000);
      }
    },
    // Brings a message to the middle of the view, built, with `mark` marked in it.
    showMessage(id, mark) {
      clearMark();
      const element = blockElement(id);
      if (!element) return;
      const waiting = waitingBlocks.get(element);
      if (waiting) fillBlock(element, waiting);
      const marked = markText(element.querySelector('.body') || element, mark);
      if (!marked) element.classList.add('search-target');
      (marked || element).scrollIntoView({ block: 'center' });
      fillNearView();
      (marked || element).scrollIntoView({ block: 'center' });
      markTimer = setTimeout(() => {
        for (const shown of blocksEl.querySelectorAll('mark.search-mark, .search-target')) {
          shown.classList.add('fading');
        }
        markTimer = setTimeout(clearMark, markFadesFor);
      }, markShownFor);
    },
    // 200 ms towards the end, then straight to the end, which may have moved meanwhile.
    async scrollToBottom() {
      await animateScroll(maxScroll(), 200, fastOutSlowIn);
      scroller.scrollTop = maxScroll();
    },
    scrollToTop() {
      return animateScroll(0, 250, easeInOut);
    },
  };

  bringFabBack();
  refreshFab();
  post('ready');
})();

// Switching to the neighbouring chat by pulling past the top (the previous chat) or the bottom
// (the next one): the pull arms a direction and shows its badge; held for about 700 ms, it
// asks for the switch. The wheel has no "let go", so a pause in the pull ends it.
'use strict';

(() => {
  const showMs = 350;
  const holdMs = 350;
  const releaseMs = 250;

  // `scroller` is the page's scrolling element; `onSwitch(direction)` asks for the switch.
  function createPullSwitch(scroller, indicator, onSwitch) {
    let enabled = false;
    let armed = null;
    let showTimer = 0;
    let holdTimer = 0;
    let releaseTimer = 0;

    function atTop() {
      return scroller.scrollTop <= 0;
    }

    function atBottom() {
      return scroller.scrollTop >= scroller.scrollHeight - scroller.clientHeight - 1;
    }

    function release() {
      armed = null;
      clearTimeout(showTimer);
      clearTimeout(holdTimer);
      clearTimeout(releaseTimer);
      indicator.classList.remove('shown');
    }

    function arm(direction) {
      armed = direction;
      indicator.classList.toggle('previous', direction === 'previous');
      indicator.classList.toggle('next', direction === 'next');
      indicator.classList.add('shown');
      // Once the badge is fully in, the pull must still hold for the switch.
      showTimer = setTimeout(() => {
        holdTimer = setTimeout(() => onSwitch(direction), holdMs);
      }, showMs);
    }

    // A pull towards `edge` while the list is already there, or null for a scroll inside it.
    function pull(edge) {
      if (armed && armed !== edge) {
        release();
        return;
      }
      if (!edge) {
        release();
        return;
      }
      clearTimeout(releaseTimer);
      releaseTimer = setTimeout(release, releaseMs);
      if (!armed) arm(edge);
    }

    window.addEventListener('wheel', (event) => {
      if (!enabled || event.deltaY === 0) return;
      if (event.deltaY < 0) pull(atTop() ? 'previous' : null);
      else pull(atBottom() ? 'next' : null);
    }, { passive: true });

    return {
      setEnabled(on) {
        enabled = !!on;
        if (!enabled) release();
      },
      // The switch asked for is done (or there was nothing to switch to).
      release,
    };
  }

  window.pullSwitch = { createPullSwitch };
})();

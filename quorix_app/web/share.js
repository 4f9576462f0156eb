// The share picture's page: a whole conversation laid out once, to be drawn as a picture.
// It runs in the app's script world; the app calls `share.render` and waits for it.
'use strict';

(() => {
  const whenLoaded = (image) =>
    image.complete ? Promise.resolve()
                   : new Promise((resolve) => {
                     image.addEventListener('load', resolve, { once: true });
                     image.addEventListener('error', resolve, { once: true });
                   });

  // An image that did not come keeps its place as an empty card.
  function markBroken(image) {
    if (image.complete && image.naturalWidth > 0) return;
    const tile = document.createElement('div');
    tile.className = 'image-card broken';
    image.replaceWith(tile);
  }

  function buildBlock(block) {
    const element = document.createElement('article');
    element.className = 'block role-' + block.roleClass;
    element.classList.toggle('tool-line', !!block.toolLine);
    const head = document.createElement('div');
    head.className = 'head';
    head.append(pieces.rolePill(block));
    const body = document.createElement('div');
    body.className = 'body';
    body.innerHTML = block.html;
    pieces.renderPieces(body);
    element.append(head, body);
    return element;
  }

  window.share = {
    // Resolves once everything is drawn: formulas, code, fonts and the images that load.
    async render(title, blocks, footer, dark) {
      document.body.classList.toggle('dark', !!dark);
      document.getElementById('code-light').disabled = !!dark;
      document.getElementById('code-dark').disabled = !dark;
      document.getElementById('title').textContent = title;
      document.getElementById('footer').textContent = footer;
      document.getElementById('blocks').replaceChildren(...blocks.map(buildBlock));
      const images = [...document.querySelectorAll('img.image-card')];
      await Promise.all(images.map(whenLoaded));
      images.forEach(markBroken);
      await document.fonts.ready;
      return document.documentElement.scrollHeight;
    },
    // Makes the rows from `top`, `height` tall, the whole document, so a picture taller than
    // one snapshot can hold is taken in slices.
    showSlice(top, height) {
      // The root's own clip keeps the body's from passing to the view.
      document.documentElement.style.overflow = 'hidden';
      document.body.style.height = height + 'px';
      document.body.style.overflow = 'hidden';
      document.getElementById('page').style.transform = 'translateY(' + -top + 'px)';
      return new Promise((resolve) => requestAnimationFrame(() => resolve()));
    },
  };
})();

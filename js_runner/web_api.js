// What scripts get besides the language itself: fetch, XMLHttpRequest, timers and a console.
// Everything reaches the network through `__native.fetch`.
(function () {
  'use strict';
  const native = globalThis.__native;
  delete globalThis.__native;
  // Its promises never settle in this engine's embedding; without it a script fails at once.
  delete globalThis.WebAssembly;

  function lowerKeys(object) {
    const out = {};
    if (object) for (const key of Object.keys(object)) out[key.toLowerCase()] = String(object[key]);
    return out;
  }

  class Headers {
    constructor(init) {
      this._map = lowerKeys(init instanceof Headers ? init._map : init);
    }
    get(name) {
      const value = this._map[String(name).toLowerCase()];
      return value === undefined ? null : value;
    }
    has(name) { return String(name).toLowerCase() in this._map; }
    set(name, value) { this._map[String(name).toLowerCase()] = String(value); }
    append(name, value) {
      const key = String(name).toLowerCase();
      this._map[key] = key in this._map ? this._map[key] + ', ' + value : String(value);
    }
    delete(name) { delete this._map[String(name).toLowerCase()]; }
    forEach(fn, self) { for (const key of Object.keys(this._map)) fn.call(self, this._map[key], key, this); }
    entries() { return Object.entries(this._map)[Symbol.iterator](); }
    [Symbol.iterator]() { return this.entries(); }
  }

  function send(method, url, headers, body) {
    return new Promise((resolve, reject) => {
      native.fetch(method, url, headers, body, (status, statusText, finalUrl, headers, text, error) => {
        if (error) reject(new TypeError(error));
        else resolve({status, statusText, url: finalUrl, headers, text});
      });
    });
  }

  function bodyText(body) {
    if (body === undefined || body === null) return '';
    return typeof body === 'string' ? body : JSON.stringify(body);
  }

  globalThis.Headers = Headers;

  globalThis.fetch = function (input, init) {
    init = init || {};
    const url = String(typeof input === 'object' && input !== null && input.url ? input.url : input);
    const method = String(init.method || 'GET').toUpperCase();
    return send(method, url, new Headers(init.headers)._map, bodyText(init.body)).then((raw) => {
      let used = false;
      const read = () => {
        if (used) return Promise.reject(new TypeError('Body has already been consumed.'));
        used = true;
        return Promise.resolve(raw.text);
      };
      return {
        ok: raw.status >= 200 && raw.status < 300,
        status: raw.status,
        statusText: raw.statusText,
        url: raw.url,
        redirected: raw.url !== url,
        headers: new Headers(raw.headers),
        get bodyUsed() { return used; },
        text: read,
        json: () => read().then(JSON.parse),
      };
    });
  };

  class XMLHttpRequest {
    constructor() {
      this.readyState = 0;
      this.status = 0;
      this.statusText = '';
      this.responseText = '';
      this.response = '';
      this.responseType = '';
      this.responseURL = '';
      this._headers = {};
      this._responseHeaders = {};
      this._listeners = {};
    }
    open(method, url) {
      this._method = String(method).toUpperCase();
      this._url = String(url);
      this._setState(1);
    }
    setRequestHeader(name, value) { this._headers[String(name).toLowerCase()] = String(value); }
    getResponseHeader(name) {
      const value = this._responseHeaders[String(name).toLowerCase()];
      return value === undefined ? null : value;
    }
    getAllResponseHeaders() {
      return Object.keys(this._responseHeaders)
          .map((key) => key + ': ' + this._responseHeaders[key] + '\r\n').join('');
    }
    addEventListener(type, listener) { (this._listeners[type] = this._listeners[type] || []).push(listener); }
    removeEventListener(type, listener) {
      this._listeners[type] = (this._listeners[type] || []).filter((each) => each !== listener);
    }
    abort() { this._aborted = true; }
    send(body) {
      send(this._method, this._url, this._headers, bodyText(body)).then((raw) => {
        if (this._aborted) return;
        this.status = raw.status;
        this.statusText = raw.statusText;
        this.responseURL = raw.url;
        this._responseHeaders = lowerKeys(raw.headers);
        this.responseText = raw.text;
        this.response = this.responseType === 'json' ? JSON.parse(raw.text) : raw.text;
        this._setState(4);
        this._fire('load');
        this._fire('loadend');
      }, () => {
        if (this._aborted) return;
        this._setState(4);
        this._fire('error');
        this._fire('loadend');
      });
    }
    _setState(state) {
      this.readyState = state;
      this._fire('readystatechange');
    }
    _fire(type) {
      const event = {type, target: this};
      const handler = this['on' + type];
      if (typeof handler === 'function') handler.call(this, event);
      for (const listener of this._listeners[type] || []) listener.call(this, event);
    }
  }
  Object.assign(XMLHttpRequest, {UNSENT: 0, OPENED: 1, HEADERS_RECEIVED: 2, LOADING: 3, DONE: 4});
  globalThis.XMLHttpRequest = XMLHttpRequest;

  globalThis.setTimeout = (fn, ms, ...args) => native.setTimeout(() => fn(...args), Number(ms) || 0);
  globalThis.clearTimeout = (id) => native.clearTimeout(Number(id) || 0);

  // Only the result goes back; what a script prints has no reader.
  const ignore = () => {};
  globalThis.console = {log: ignore, info: ignore, warn: ignore, error: ignore, debug: ignore};
})();

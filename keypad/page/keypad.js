"use strict";
// The page speaks its reader's language: the smartphone's, which the browser tells.
const texts = (() => {
    const english = {
        title: "deskcar phone",
        waiting: "waiting for deskcar",
        connected: "connected",
        noMenu: "(no accessory menu)",
        noDialog: "(no dialog)",
        reported: "keys reported",
        notReported: "keys not reported",
        connecting: "connecting\u2026",
        ready: "keypad ready",
        inUse: "in use elsewhere",
        reconnecting: "reconnecting\u2026",
        paused: "paused",
        noCode: "no keypad code: scan again",
        codeChanged: "code changed: scan again",
        retry: "The keypad is in use on another device. Tap to try again.",
        up: "up",
        down: "down",
        left: "left",
        right: "right",
        joy: "OK",
    };
    const first = String((navigator.languages && navigator.languages[0]) ||
                         navigator.language || "en").toLowerCase();
    if (first !== "zh" && !first.startsWith("zh-")) return english;
    // Simplified for the mainland, Singapore and Malaysia, or when the script is named.
    const script = /^zh-(hans|cn|sg|my)\b/.test(first) ? "zh-Hans" : "zh-Hant";
    const block = document.getElementById("texts-" + script);
    try {
        const chinese = Object.assign({}, english, JSON.parse(block.textContent));
        // The language picks the font's glyph forms, which differ between the two scripts.
        document.documentElement.lang = script;
        return chinese;
    } catch (e) {
        return english;
    }
})();
document.title = texts.title;
document.getElementById("retry").textContent = texts.retry;
for (const el of document.querySelectorAll("#nav [data-key]")) {
    el.setAttribute("aria-label", texts[el.dataset.key]);
}
document.querySelector('#nav [data-key="joy"]').textContent = texts.joy;
document.getElementById("line").textContent = "\u25cb " + texts.waiting;
document.getElementById("menu").textContent = "\u2630 " + texts.noMenu;
document.getElementById("dialog").textContent = texts.noDialog;
document.getElementById("reporting").textContent = texts.notReported;
// The phone's keys on a touch screen: every finger that goes down on a key presses it and
// the key comes up when the last finger on it lifts, so several keys can be held at once.
// Key changes go to the phone over a WebSocket; what its screen shows comes back.
//
// The secret never leaves this device: it comes in the address's fragment, which browsers
// never send, and only proofs and MACs made with it travel. The phone's first message is a
// fresh challenge C; the page answers {"proof": HMAC(K, "deskcar-keypad proof\n" + C)}, and
// every message after that, either way, is {"n","msg","mac"}: a counter that goes up by one,
// the inner JSON text, and HMAC(K, label + C + "\n" + n + "\n" + msg). HMAC-SHA256 comes from
// js-sha256 (inlined by the build): on a LAN address the page is not a secure context, so
// WebCrypto's subtle is not there.
const proofLabel = "deskcar-keypad proof\n";
const pageLabel = "deskcar-keypad page\n";
const phoneLabel = "deskcar-keypad phone\n";

function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) return null;
    const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

function toBase64url(buffer) {
    let binary = "";
    for (const b of new Uint8Array(buffer)) binary += String.fromCharCode(b);
    return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// The secret out of the address bar at once, so that a screenshot or a shared link does not
// show it; it stays with this page's entry in the tab's history, so a reload keeps working.
function takeSecret() {
    let text = location.hash.slice(1);
    if (text) {
        history.replaceState({secret: text}, "", location.pathname + location.search);
    } else if (history.state && typeof history.state.secret === "string") {
        text = history.state.secret;
    }
    let key = null;
    try { key = text ? fromBase64url(text) : null; } catch (e) { key = null; }
    return key && key.length === 16 ? key : null;
}
const secret = takeSecret();

function mac(text) {
    return toBase64url(sha256.hmac.arrayBuffer(secret, text));
}

// One connection's side of the protocol: its challenge and both counters.
class Seal {
    constructor(challenge) {
        this.challenge = challenge;
        this.sent = 0;
        this.received = 0;
    }
    proof() {
        return JSON.stringify({proof: mac(proofLabel + this.challenge)});
    }
    seal(inner) {
        const n = ++this.sent;
        return JSON.stringify({n, msg: inner, mac: mac(pageLabel + this.challenge + "\n" + n + "\n" + inner)});
    }
    // The inner text of a message from the phone, or null for one that is not the next one
    // sealed with the secret: nothing else is believed.
    open(text) {
        let outer;
        try { outer = JSON.parse(text); } catch (e) { return null; }
        if (!outer || typeof outer !== "object" || !Number.isSafeInteger(outer.n) ||
            typeof outer.msg !== "string" || typeof outer.mac !== "string") return null;
        if (outer.n !== this.received + 1) return null;
        const expected = mac(phoneLabel + this.challenge + "\n" + outer.n + "\n" + outer.msg);
        if (outer.mac !== expected) return null;
        this.received = outer.n;
        return outer.msg;
    }
}
const keyElements = new Map();
for (const el of document.querySelectorAll("[data-key]")) keyElements.set(el.dataset.key, el);
const fingers = new Map();  // touch identifier -> key name
const holders = new Map();  // key name -> fingers (and mouse) holding it
let socket = null;
let seal = null;  // the connection's, once its challenge is answered
let retryMs = 500;
let retryTimer = null;

function setLink(state, text, problem) {
    document.body.dataset.link = state;
    document.body.classList.toggle("off", state !== "ready");
    document.body.classList.toggle("busy", state === "busy");
    const link = document.getElementById("link");
    link.textContent = text;
    link.classList.toggle("problem", !!problem);
}

function sendText(text) {
    if (socket && seal && socket.readyState === WebSocket.OPEN) socket.send(seal.seal(text));
}

function send(key, down) {
    sendText(JSON.stringify({key, down}));
}

// While a key is held the phone hears from the page a few times a second: when it stops
// hearing (the screen locked, the network gone without a word), it lets go of the keys itself.
let heartbeat = null;
function beatWhileHeld() {
    if (holders.size > 0 && heartbeat === null) {
        heartbeat = setInterval(() => sendText('{"alive":true}'), 250);
    } else if (holders.size === 0 && heartbeat !== null) {
        clearInterval(heartbeat);
        heartbeat = null;
    }
}

function hold(key) {
    const n = (holders.get(key) || 0) + 1;
    holders.set(key, n);
    if (n === 1) {
        keyElements.get(key).classList.add("held");
        send(key, true);
    }
    beatWhileHeld();
}

function letGo(key) {
    const n = (holders.get(key) || 0) - 1;
    if (n > 0) { holders.set(key, n); return; }
    holders.delete(key);
    keyElements.get(key).classList.remove("held");
    send(key, false);
    beatWhileHeld();
}

function letGoOfEverything() {
    for (const key of [...holders.keys()]) { holders.set(key, 1); letGo(key); }
    fingers.clear();
}

function keyOf(target) {
    const el = target instanceof Element ? target.closest("[data-key]") : null;
    return el ? el.dataset.key : null;
}

// A finger that slides off its key keeps holding it until it lifts, as a thumb on a real
// keypad does.
document.addEventListener("touchstart", (event) => {
    if (event.target.id === "retry") return;
    event.preventDefault();
    for (const touch of event.changedTouches) {
        const key = keyOf(touch.target);
        if (key === null) continue;
        fingers.set(touch.identifier, key);
        hold(key);
    }
}, {passive: false});
for (const type of ["touchend", "touchcancel"]) {
    document.addEventListener(type, (event) => {
        if (event.target.id === "retry") return;
        event.preventDefault();
        for (const touch of event.changedTouches) {
            const key = fingers.get(touch.identifier);
            if (key === undefined) continue;
            fingers.delete(touch.identifier);
            letGo(key);
        }
    }, {passive: false});
}
// A mouse, for a desktop browser: touches above cancel the mouse events they would cause.
let mouseKey = null;
document.addEventListener("mousedown", (event) => {
    const key = keyOf(event.target);
    if (key === null || mouseKey !== null) return;
    mouseKey = key;
    hold(key);
});
document.addEventListener("mouseup", () => {
    if (mouseKey === null) return;
    const key = mouseKey;
    mouseKey = null;
    letGo(key);
});
document.addEventListener("contextmenu", (event) => event.preventDefault());

function showScreen(screen) {
    document.getElementById("port").textContent = screen.port;
    document.getElementById("line").textContent =
        screen.connected ? "\u25cf " + texts.connected : "\u25cb " + texts.waiting;
    document.getElementById("menu").textContent =
        "\u2630 " + (screen.menu || texts.noMenu);
    document.getElementById("dialog").textContent = screen.dialog || texts.noDialog;
    document.getElementById("reporting").textContent =
        screen.reporting ? texts.reported : texts.notReported;
}

function connect() {
    clearTimeout(retryTimer);
    if (socket || document.hidden) return;
    if (!secret) {
        setLink("refused", texts.noCode, true);
        return;
    }
    setLink("connecting", texts.connecting, false);
    const ws = new WebSocket("ws://" + location.host + "/keys");
    socket = ws;
    seal = null;
    ws.onmessage = (event) => {
        if (socket !== ws) return;
        if (!seal) {
            let message;
            try { message = JSON.parse(event.data); } catch (e) { return; }
            if (!message || typeof message.challenge !== "string") return;
            seal = new Seal(message.challenge);
            ws.send(seal.proof());
            return;
        }
        const inner = seal.open(event.data);
        if (inner === null) return;
        let message;
        try { message = JSON.parse(inner); } catch (e) { return; }
        if (!message) return;
        if (message.in_use) {
            ws.inUse = true;
            return;
        }
        // The first sealed message shows the phone took the proof: the keypad is this page's.
        if (document.body.dataset.link !== "ready") {
            retryMs = 500;
            setLink("ready", texts.ready, false);
        }
        if (message.screen) showScreen(message.screen);
    };
    ws.onclose = (event) => {
        if (socket !== ws) return;
        socket = null;
        seal = null;
        letGoOfEverything();
        if (ws.inUse) {
            setLink("busy", texts.inUse, true);
            return;
        }
        // 1008 before anything was sealed: the phone did not take the proof, so this address's
        // code is not the one the phone shows now (it makes a new one each time it starts).
        if (event.code === 1008 && document.body.dataset.link !== "ready") {
            setLink("refused", texts.codeChanged, true);
            return;
        }
        setLink("connecting", texts.reconnecting, true);
        retryTimer = setTimeout(connect, retryMs);
        retryMs = Math.min(retryMs * 2, 5000);
    };
}

function disconnect() {
    letGoOfEverything();
    if (socket) {
        const ws = socket;
        socket = null;
        seal = null;
        ws.close(1000);
    }
}

// A hidden page (screen locked, another app in front) lets go of the keypad, so that no key
// stays held and another device may take it; it comes back when shown.
document.addEventListener("visibilitychange", () => {
    if (document.hidden) {
        disconnect();
        setLink("connecting", texts.paused, false);
    } else {
        connect();
    }
});
window.addEventListener("pagehide", disconnect);
document.getElementById("retry").addEventListener("click", () => { retryMs = 500; connect(); });
connect();

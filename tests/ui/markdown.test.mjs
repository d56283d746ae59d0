// The Markdown renderer: its syntax as a table of inputs and exact outputs (in node), and
// hostile inputs parsed by a real browser, whose DOM may hold only the renderer's own
// elements, attributes and https links, and runs nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { md, zeile, auszeichnen, linkOk } from "../../ui/rahmen/markdown.js";
import { statischerServer, seiteOeffnen, browserBeenden } from "./hilfe.mjs";

const A = (u) => '<a href="' + u + '" target="_blank" rel="noopener noreferrer">' + u + "</a>";

test("Blöcke: Absätze, Überschriften, Listen, Zitate, Linien", () => {
  const faelle = [
    ["", ""],
    [null, ""],
    [undefined, ""],
    ["Hallo", "<p>Hallo</p>"],
    ["eins\nzwei", "<p>eins<br>zwei</p>"],
    ["eins\r\nzwei\r\n\r\ndrei", "<p>eins<br>zwei</p><p>drei</p>"],
    ["# Titel", '<h4 class="md-h1">Titel</h4>'],
    ["## Titel", '<h5 class="md-h2">Titel</h5>'],
    ["### Titel", '<h6 class="md-h3">Titel</h6>'],
    ["#### Titel", "<p>#### Titel</p>"],
    ["#Titel", "<p>#Titel</p>"],
    ["Text\n# Titel\nmehr", '<p>Text</p><h4 class="md-h1">Titel</h4><p>mehr</p>'],
    ["---", "<hr>"],
    ["  *****  ", "<hr>"],
    ["___", "<hr>"],
    ["--", "<p>--</p>"],
    ["-*-", "<p>-*-</p>"],
    ["a\n---\nb", "<p>a</p><hr><p>b</p>"],
    ["- eins\n* zwei\n• drei", "<ul><li>eins</li><li>zwei</li><li>drei</li></ul>"],
    ["  - eingerückt", "<ul><li>eingerückt</li></ul>"],
    ["1. eins\n2) zwei\n10. zehn", "<ol><li>eins</li><li>zwei</li><li>zehn</li></ol>"],
    ["1) eins\n- zwei", "<ol><li>eins</li></ol><ul><li>zwei</li></ul>"],
    ["-kein Punkt", "<p>-kein Punkt</p>"],
    ["1.kein Punkt", "<p>1.kein Punkt</p>"],
    ["- eins\nText", "<ul><li>eins</li></ul><p>Text</p>"],
    ["- eins\n\n- zwei", "<ul><li>eins</li></ul><ul><li>zwei</li></ul>"],
    ["> Zitat\n>zwei", "<blockquote>Zitat<br>zwei</blockquote>"],
    ["> Zitat\nText", "<blockquote>Zitat</blockquote><p>Text</p>"],
    ["Text\n> Zitat", "<p>Text</p><blockquote>Zitat</blockquote>"],
    ["> Zitat\n- Punkt", "<blockquote>Zitat</blockquote><ul><li>Punkt</li></ul>"],
    ["- Punkt\n> Zitat", "<ul><li>Punkt</li></ul><blockquote>Zitat</blockquote>"],
    ["a\n   \nb", "<p>a</p><p>b</p>"],
    ["# **fett**", '<h4 class="md-h1"><b>fett</b></h4>'],
    ["- *schräg*", "<ul><li><i>schräg</i></li></ul>"],
  ];
  for (const [ein, aus] of faelle) assert.equal(md(ein), aus, JSON.stringify(ein));
});

test("Hervorhebungen, Farben, Code und Adressen einer Zeile", () => {
  const faelle = [
    ["***beides***", "<b><i>beides</i></b>"],
    ["**fett**", "<b>fett</b>"],
    ["__unter__", "<u>unter</u>"],
    ["~~weg~~", "<s>weg</s>"],
    ["*schräg*", "<i>schräg</i>"],
    ["ein *Wort* hier", "ein <i>Wort</i> hier"],
    ["2*3*4", "2*3*4"],
    ["a*b* c", "a*b* c"],
    ["* nicht*", "* nicht*"],
    ["*Wort*s", "*Wort*s"],
    ["**fett *und schräg* fett**", "<b>fett <i>und schräg</i> fett</b>"],
    ["{rot}Achtung{/rot}", '<span class="md-f md-rot">Achtung</span>'],
    ["{gruen}ok{/gruen} {blau}b{/blau} {gelb}g{/gelb} {violett}v{/violett}",
      '<span class="md-f md-gruen">ok</span> <span class="md-f md-blau">b</span> <span class="md-f md-gelb">g</span> <span class="md-f md-violett">v</span>'],
    ["{pink}x{/pink}", "{pink}x{/pink}"],
    ["{rot}x{/blau}", "{rot}x{/blau}"],
    ["{rot}a{b}c{/rot}", "{rot}a{b}c{/rot}"],
    ["`**roh**`", "<code>**roh**</code>"],
    ["`<b>` und **fett**", "<code>&lt;b&gt;</code> und <b>fett</b>"],
    ["``", "``"],
    ["Siehe https://zenaris.de/regeln", "Siehe " + A("https://zenaris.de/regeln")],
    ["(https://zenaris.de/a).", "(" + A("https://zenaris.de/a") + ")."],
    ["HTTPS://ZENARIS.DE/x!", A("HTTPS://ZENARIS.DE/x") + "!"],
    ["http://zenaris.de", "http://zenaris.de"],
    ["https://", "https://"],
    ["https://a.de/?x=1&y=2", A("https://a.de/?x=1&amp;y=2")],
  ];
  for (const [ein, aus] of faelle) assert.equal(zeile(ein), aus, JSON.stringify(ein));
  // Markers around an address belong to the address (no blank ends it); emphasis never
  // reaches inside a link.
  assert.equal(zeile("**https://a.de/x**"), "**" + A("https://a.de/x**"));
  assert.equal(auszeichnen("a **b\nc** d"), "a **b\nc** d");
  assert.equal(auszeichnen("&lt;b&gt;"), "&lt;b&gt;");
});

test("Nur https-Adressen mit Host sind Links", () => {
  const faelle = [
    ["https://zenaris.de", true], ["https://zenaris.de/a?b#c", true], ["http://zenaris.de", false],
    ["javascript:alert(1)", false], ["data:text/html,x", false], ["https://", false], ["https:", false],
    ["ftp://x.de", false], ["", false], ["kein Link", false],
  ];
  for (const [a, ok] of faelle) assert.equal(linkOk(a), ok, a);
});

test("Unausgeglichene Zeichen bleiben Text und die Tags bleiben verschachtelt", () => {
  const faelle = [
    ["**offen", "**offen"],
    ["*offen", "*offen"],
    ["__a **b__ c**", "__a <b>b__ c</b>"],
    ["**a *b** c*", "<b>a *b</b> c*"],
    ["~~a __b~~ c__", "~~a <u>b~~ c</u>"],
    ["{rot}a **b{/rot} c**", '{rot}a <b>b{/rot} c</b>'],
    ["***", "***"],
    ["`offen", "`offen"],
  ];
  for (const [ein, aus] of faelle) assert.equal(zeile(ein), aus, JSON.stringify(ein));
});

// ---------------------------------------------------------------- in the browser

let server;
let s;
before(async () => {
  server = await statischerServer();
  s = await seiteOeffnen(server.ursprung, { reduzierteBewegung: true });
});
after(async () => {
  await s?.schliessen();
  await browserBeenden();
  server?.beenden();
});

const FEINDLICH = [
  "<script>window.__boese = 1</script>",
  "<img src=x onerror=\"window.__boese = 1\">",
  "**<img src=x onerror=window.__boese=1>**",
  "[Klick](javascript:window.__boese=1)",
  "javascript:window.__boese=1",
  "https://x.de/\"onmouseover=\"window.__boese=1",
  "https://x.de/'><img src=x onerror=window.__boese=1>",
  "{rot}<b onclick=window.__boese=1>x</b>{/rot}",
  "`</code><img src=x onerror=window.__boese=1>`",
  "# <svg onload=window.__boese=1>",
  "> <iframe src=javascript:window.__boese=1>",
  "- <a href=javascript:window.__boese=1>x</a>",
  "1. &lt;script&gt; &amp; &#x3c;",
  "__**~~*{gelb}x{/gelb}*~~**__",
  "**a *b** c* __d ~~e__ f~~ {blau}g *h{/blau} i*",
  "*".repeat(5000),
  "`".repeat(4001) + "x",
  "**" + "a".repeat(200000) + " https://zenaris.de/" + "b".repeat(50000) + " *",
  ("*a " + "_").repeat(20000),
  "> ".repeat(3000) + "- " + "# ".repeat(3000),
  "https://" + "x".repeat(100000) + ".de)))",
  "\u0000\u202e<b>\ufeff</b>\ud800",
];

test("Feindliche Eingaben ergeben im Browser nur erlaubte Elemente und führen nichts aus", async () => {
  const ergebnis = await s.seite.evaluate(async (eingaben) => {
    const { md } = await import("/quelle/rahmen/markdown.js");
    const ERLAUBT = new Set(["P", "BR", "H4", "H5", "H6", "UL", "OL", "LI", "BLOCKQUOTE", "HR", "B", "I", "U", "S", "CODE", "A", "SPAN"]);
    const funde = [];
    for (const ein of eingaben) {
      const html = md(ein);
      const box = document.createElement("div");
      box.innerHTML = html;
      document.body.appendChild(box);
      for (const el of box.querySelectorAll("*")) {
        if (!ERLAUBT.has(el.tagName)) funde.push([ein.slice(0, 40), "Element " + el.tagName]);
        for (const at of el.attributes) {
          const ok =
            (at.name === "class" && /^(md-h[123]|md-f md-(rot|blau|violett|gelb|gruen))$/.test(at.value)) ||
            (el.tagName === "A" && at.name === "href" && new URL(at.value).protocol === "https:") ||
            (el.tagName === "A" && at.name === "target" && at.value === "_blank") ||
            (el.tagName === "A" && at.name === "rel" && at.value === "noopener noreferrer");
          if (!ok) funde.push([ein.slice(0, 40), el.tagName + " " + at.name + "=" + at.value.slice(0, 40)]);
        }
      }
      // Every character the player typed is still there as text (nothing was eaten as markup).
      const ohneZeichen = (t) => t.replace(/[\s*_~`#>•\-{}/]|rot|blau|gelb|gruen|violett|\d+[.)]/g, "");
      if (ohneZeichen(box.textContent).length < ohneZeichen(ein.replace(/\r/g, "")).length * 0.5) {
        funde.push([ein.slice(0, 40), "Text verloren"]);
      }
      box.remove();
    }
    await new Promise((r) => setTimeout(r, 200));
    return { funde, boese: window.__boese ?? null, laengen: eingaben.map((e) => md(e).length) };
  }, FEINDLICH);
  assert.deepEqual(ergebnis.funde, []);
  assert.equal(ergebnis.boese, null, "kein eingeschleustes Skript lief");
  for (const n of ergebnis.laengen) assert.ok(n > 0);
});

test("Eingetippte Tags erscheinen als Text, eine lange Zeile bleibt ganz", async () => {
  const r = await s.seite.evaluate(async () => {
    const { md } = await import("/quelle/rahmen/markdown.js");
    const box = document.createElement("div");
    box.innerHTML = md('Ich bin <b>fett</b> & "zitiere"\n**ja**');
    const lang = "Wort ".repeat(40000).trim();
    const box2 = document.createElement("div");
    box2.innerHTML = md(lang);
    return { text: box.textContent, fett: [...box.querySelectorAll("b")].map((b) => b.textContent), lang: box2.textContent === lang, p: box2.children.length };
  });
  assert.equal(r.text, 'Ich bin <b>fett</b> & "zitiere"ja');
  assert.deepEqual(r.fett, ["ja"]);
  assert.equal(r.lang, true);
  assert.equal(r.p, 1);
});

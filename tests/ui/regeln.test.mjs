// The login gate's rules and text helpers, as plain functions in node.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as R from "../../ui/v2/regeln.js";

test("Anzeigename, E-Mail, Code und Notfallcode", () => {
  const faelle = [
    [R.nameGueltig, "Nova", true], [R.nameGueltig, "ab", false], [R.nameGueltig, "a".repeat(24), true],
    [R.nameGueltig, "a".repeat(25), false], [R.nameGueltig, "Nova.Rp-1_x", true], [R.nameGueltig, "Növa", false],
    [R.nameGueltig, "No va", false],
    [R.emailGueltig, "nova@zenaris.de", true], [R.emailGueltig, "NOVA@ZENARIS.DE", true],
    [R.emailGueltig, "nova@@zenaris.de", false], [R.emailGueltig, "no va@zenaris.de", false],
    [R.emailGueltig, "nova@zenaris.d", false], [R.emailGueltig, "nova@zenaris.d3", false],
    [R.emailGueltig, "nova@zenaris", false], [R.emailGueltig, "a@b@c.de", false],
    [R.codeGueltig, "123456", true], [R.codeGueltig, "12345", false], [R.codeGueltig, "12345a", false],
    [R.notfallGueltig, "A1B2C3D4E5", true], [R.notfallGueltig, "a1b2c3d4e5", false], [R.notfallGueltig, "A1B2C3D4E", false],
    [R.notfallGueltig, "A1B2C3D4EG", false],
  ];
  for (const [regel, wert, erwartet] of faelle) assert.equal(regel(wert), erwartet, regel.name + "(" + wert + ")");
});

test("Namensvorschlag aus dem Discord-Namen", () => {
  const faelle = [
    ["Nova", "Nova"],
    ["Zoë Straße", "Zoe_Strasse"],
    ["  Dark   Lord  ", "_Dark_Lord_"],
    ["🚀🌌✨", ""],
    ["ab🚀", ""],
    ["ｎｏｖａ", "nova"],
    ["Ærøskøbing", "rskbing"],
    ["x".repeat(40), "x".repeat(24)],
    [null, ""],
  ];
  for (const [ein, aus] of faelle) assert.equal(R.namensvorschlag(ein), aus, String(ein));
});

test("Passwortstärke in vier Balken", () => {
  const faelle = [
    ["", 0], ["a", 1], ["abcdefghij", 1], ["Abcdefghij", 2], ["Abcdefghi1", 3], ["Abcdefgh1!", 4],
    ["abcdefghijklmnop", 2], ["ÄÖÜäöüßxyz", 3], ["ab c", 1], ["1", 1], ["ü", 1],
  ];
  for (const [pw, balken] of faelle) assert.equal(R.staerke(pw), balken, pw);
});

test("Maskierte Adresse, Ziffern aus Eingefügtem, Gerätename", () => {
  assert.equal(R.maskiert("nova@zenaris.de"), "n•••a@zenaris.de");
  assert.equal(R.maskiert("x@zenaris.de"), "x•••x@zenaris.de");
  assert.equal(R.maskiert(""), "d•••u@beispiel.de");
  assert.deepEqual(R.ziffernAus(" 1 2-3 4\t5 6 7"), ["1", "2", "3", "4", "5", "6"]);
  assert.deepEqual(R.ziffernAus("Code: abc"), []);
  assert.equal(R.geraetName({ os: "Windows 11 Pro (22631)" }), "Launcher · Windows 11 Pro (22631)");
  assert.equal(R.geraetName({}), "Launcher · Windows");
  assert.equal(R.geraetName({ os: "x".repeat(80) }).length, 60);
});

test("Fehlertexte: Verbindung, 429 mit und ohne Wartezeit, Worte des Dienstes", () => {
  assert.equal(R.verbindungsFehler("offline"), "Keine Verbindung zum Server. Prüf dein Internet und versuch es noch einmal.");
  assert.equal(R.verbindungsFehler("nicht_bereit"), "Die Anmeldung mit E-Mail ist noch nicht freigeschaltet. Melde dich bis dahin mit Discord an.");
  assert.equal(R.verbindungsFehler("gedrosselt"), "Das hat nicht geklappt. Versuch es gleich noch einmal.");
  const faelle = [
    [{ status: 429, daten: { ok: false }, warten: null }, "Zu viele Anfragen. Versuch es in 60 Sekunden noch einmal."],
    [{ status: 429, daten: null, warten: 12 }, "Zu viele Anfragen. Versuch es in 12 Sekunden noch einmal."],
    [{ status: 429, daten: { fehler: "Langsam." }, warten: 12 }, "Langsam."],
    [{ status: 401, daten: { ok: false, fehler: "E-Mail oder Passwort stimmt nicht." } }, "E-Mail oder Passwort stimmt nicht."],
    [{ status: 500, daten: null }, "Das hat nicht geklappt. Versuch es gleich noch einmal."],
    [{ status: 200, daten: { ok: false, fehler: 7 } }, "Das hat nicht geklappt. Versuch es gleich noch einmal."],
  ];
  for (const [antwort, text] of faelle) assert.equal(R.antwortFehler(antwort), text);
  const gut = [
    [{ status: 200, daten: { ok: true } }, true], [{ status: 200, daten: {} }, true],
    [{ status: 200, daten: { ok: false } }, false], [{ status: 200, daten: null }, false], [{ status: 201, daten: {} }, false],
  ];
  for (const [antwort, erwartet] of gut) assert.equal(R.gut(antwort), erwartet, JSON.stringify(antwort));
});

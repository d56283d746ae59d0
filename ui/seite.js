// The page's main script. Each view lives in its own module under ui/ansichten/ with its
// styles beside it: the module imports what it needs from ui/rahmen/ (aufruf, portal,
// zeigen, fahren, warte, esc/tx/absatz, formats, lsLesen/lsSchreiben), fills its
// operations into `teile` and its navigation loader into `lader` (ui/rahmen/teile.js),
// and is imported here before the frame starts; its markup section sits in index.html
// and its style sheet is imported by seite.css.
import "./ansichten/start.js";
import "./ansichten/regeln.js";
import "./ansichten/server.js";
import "./ansichten/bewerbung.js";
import "./ansichten/update.js";
import "./ansichten/leistung.js";
import "./ansichten/konto.js";
import "./ansichten/aufladen.js";
import "./ansichten/tickets.js";
import "./ansichten/freunde.js";
import { rahmenStarten } from "./rahmen/rahmen.js";

rahmenStarten();

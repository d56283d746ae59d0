// The page's main script: the frame first, then every view module registers itself.
import "./ansichten/start.js";
import { rahmenStarten } from "./rahmen/rahmen.js";

rahmenStarten();

// Signature checks against files signed by Debian's minisign tool.
#include <gtest/gtest.h>

#include <cstdlib>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "huelle/gemeinsam/minisign.hpp"

namespace zn {
namespace {

// Holds a generated key pair. The public key is kept as the text of its file, so tests can pass it
// straight to minisign_schluessel_lesen. The secret key is kept only as a path, because the tool
// reads it from disk.
struct Schluessel {
  std::string oeffentlich;  // the public-key file
  std::filesystem::path geheim;
};

// Runs the minisign tool with -W, so no password is asked for. A nonzero exit status only marks
// the test as failed; the value() on the read then throws if the public-key file was not written.
Schluessel erzeugen(const test::TempOrdner& t, const std::string& name) {
  const auto pub = t / (name + ".pub");
  const auto sec = t / (name + ".key");
  const std::string befehl = "minisign -G -W -p " + pub.string() + " -s " + sec.string() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(befehl.c_str()), 0);
  return {datei_lesen(pub).value(), sec};
}

// Writes the data to the same file on every call, so each call overwrites the previous signature.
// The -l flag asks the tool for the legacy signature form instead of the prehashed one.
std::string signieren(const test::TempOrdner& t, const Schluessel& s, const std::string& daten, bool alt) {
  const auto datei = t / "datei";
  EXPECT_TRUE(datei_schreiben(datei, daten));
  const std::string befehl = "minisign -S " + std::string(alt ? "-l " : "") + "-s " + s.geheim.string() + " -m " +
                             datei.string() + " -x " + (t / "datei.minisig").string() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(befehl.c_str()), 0);
  return datei_lesen(t / "datei.minisig").value();
}

TEST(Minisign, SignaturenDesWerkzeugsWerdenGeprueft) {
  test::TempOrdner t;
  const Schluessel echt = erzeugen(t, "echt");
  const Schluessel fremd = erzeugen(t, "fremd");
  // 200000 bytes, so that the cut at 100000 and the changed byte at index 1000 both fall inside
  // the signed data.
  const std::string daten(200000, 'z');
  const auto schluessel = minisign_schluessel_lesen(echt.oeffentlich);
  ASSERT_TRUE(schluessel) << schluessel.error();
  // The configured form: Base64 of the whole key file.
  const auto aus_base64 = minisign_schluessel_lesen(base64_schreiben(echt.oeffentlich));
  ASSERT_TRUE(aus_base64);
  EXPECT_EQ(aus_base64->schluessel, schluessel->schluessel);

  struct Fall {
    const char* name;
    std::string signatur;
    std::string daten;
    bool gilt;
  };
  const std::string prehashed = signieren(t, echt, daten, false);
  const std::string legacy = signieren(t, echt, daten, true);
  std::string kommentar_geaendert = prehashed;
  // The offset 18 is the length of the searched marker, including its leading line break. So the
  // first character of the trusted comment text is replaced by X, and the check over the comment
  // must then fail.
  kommentar_geaendert.replace(kommentar_geaendert.find("\ntrusted comment: ") + 18, 1, "X");
  std::string veraendert = daten;
  veraendert[1000] = 'y';
  const Fall faelle[] = {
      {"prehashed", prehashed, daten, true},
      {"prehashed als Base64", base64_schreiben(prehashed), daten, true},
      {"legacy", legacy, daten, true},
      {"Daten verändert", prehashed, veraendert, false},
      {"Daten verändert, legacy", legacy, veraendert, false},
      {"Daten abgeschnitten", prehashed, daten.substr(0, 100000), false},
      {"fremder Schlüssel", signieren(t, fremd, daten, false), daten, false},
      {"Kommentar verändert", kommentar_geaendert, daten, false},
      {"kein minisign", "irgendwas", daten, false},
  };
  // Every case is checked against the same parsed key. On a mismatch the case name is printed,
  // together with the error text when there is one.
  for (const auto& f : faelle) {
    const auto r = minisign_pruefen(*schluessel, f.signatur, f.daten);
    EXPECT_EQ(r.has_value(), f.gilt) << f.name << ": " << (r ? "" : r.error());
  }
}

TEST(Minisign, UnbrauchbarerSchluesselWirdAbgelehnt) {
  // None of these texts may parse as a key: an empty text, plain words, and a short Base64 string.
  for (const char* text : {"", "kein schlüssel", "dW50cnVzdGVk"}) {
    EXPECT_FALSE(minisign_schluessel_lesen(text)) << text;
  }
}

}  // namespace
}  // namespace zn

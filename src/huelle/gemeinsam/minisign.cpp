/*
 * Reads minisign public keys and signatures and verifies them with libsodium, and wraps
 * libsodium's standard Base64 codec. minisign_schluessel_lesen decodes the key's last line into 42
 * bytes: the algorithm "Ed", an 8-byte key id and a 32-byte public key. minisign_pruefen splits
 * the signature text into its four lines and checks the algorithm and key id. It then verifies the
 * 64-byte signature over the data, or over the data's 64-byte BLAKE2b digest. Last, it verifies
 * the global signature over that signature followed by the trusted comment.
 */
#include "huelle/gemeinsam/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace zn {

namespace {

void sodium_einmal() {
  // The static local makes sodium_init run once per process, on the first call, even when threads
  // call at the same time.
  static const int bereit = sodium_init();
  (void)bereit;
}

// Splits on "\n", drops one trailing "\r" per line and removes empty lines at the end, so
// "a\r\nb\n\n" gives ["a","b"]. The views point into `text`, which must outlive them.
std::vector<std::string_view> zeilen(std::string_view text) {
  std::vector<std::string_view> aus;
  while (!text.empty()) {
    auto ende = text.find('\n');
    auto zeile = text.substr(0, ende);
    if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
    aus.push_back(zeile);
    if (ende == std::string_view::npos) break;
    text.remove_prefix(ende + 1);
  }
  while (!aus.empty() && aus.back().empty()) aus.pop_back();
  return aus;
}

std::string_view ohne_rand(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A signature file as text: its own text, or the Base64 form of it.
std::string als_text(std::string_view eingabe) {
  eingabe = ohne_rand(eingabe);
  // Signature text that already starts with the comment line is used as it is. Otherwise the
  // Base64 reading is tried, and the trimmed input is returned unchanged when that reading fails.
  if (eingabe.starts_with("untrusted comment:")) return std::string(eingabe);
  if (auto text = base64_lesen(eingabe); text && text->starts_with("untrusted comment:")) return *text;
  return std::string(eingabe);
}

}  // namespace

Ergebnis<std::string> base64_lesen(std::string_view text) {
  sodium_einmal();
  text = ohne_rand(text);
  // Every 4 characters give at most 3 bytes, and the extra 3 bytes cover a length that is not a
  // multiple of 4. For example, 8 characters get 9 bytes of room.
  std::string aus(text.size() / 4 * 3 + 3, '\0');
  std::size_t laenge = 0;
  const char* ende = nullptr;
  // With no characters to ignore, decoding stops at the first non-Base64 character. Requiring
  // `ende` at the end of the input refuses trailing junk, so "QUJD!" stops at "!" and is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(aus.data()), aus.size(), text.data(), text.size(),
                        nullptr, &laenge, &ende, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      ende != text.data() + text.size()) {
    return fehler("kein gültiges Base64");
  }
  aus.resize(laenge);
  return aus;
}

std::string base64_schreiben(std::string_view bytes) {
  sodium_einmal();
  // The encoded length counts a terminating zero, which is cut off below.
  std::string aus(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(aus.data(), aus.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  aus.resize(aus.size() - 1);  // the terminating zero
  return aus;
}

Ergebnis<MinisignSchluessel> minisign_schluessel_lesen(std::string_view text) {
  std::string datei(ohne_rand(text));
  // Text that starts with neither the comment line nor "RW" is taken as the Base64 form of the
  // whole key file.
  if (!datei.starts_with("untrusted comment:") && !datei.starts_with("RW")) {
    auto entpackt = base64_lesen(datei);
    if (!entpackt) return fehler("Update-Schlüssel ist kein minisign-Schlüssel");
    datei = *entpackt;
  }
  const auto z = zeilen(datei);
  if (z.empty()) return fehler("Update-Schlüssel ist leer");
  // The key is on the last non-empty line, so the one-line and two-line forms both work.
  auto roh = base64_lesen(z.back());
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 public key.
  if (!roh || roh->size() != 42 || (*roh)[0] != 'E' || (*roh)[1] != 'd') {
    return fehler("Update-Schlüssel ist kein minisign-Schlüssel");
  }
  MinisignSchluessel s;
  std::copy(roh->begin() + 2, roh->begin() + 10, s.id.begin());
  std::copy(roh->begin() + 10, roh->end(), s.schluessel.begin());
  return s;
}

Ergebnis<> minisign_pruefen(const MinisignSchluessel& schluessel, std::string_view signatur,
                            std::string_view daten) {
  sodium_einmal();
  const std::string text = als_text(signatur);
  const auto z = zeilen(text);
  // The lines must be: untrusted comment, signature, trusted comment, global signature. Any lines
  // after the fourth are ignored.
  if (z.size() < 4 || !z[0].starts_with("untrusted comment:") || !z[2].starts_with("trusted comment: ")) {
    return fehler("Signatur hat nicht das minisign-Format");
  }
  auto sig = base64_lesen(z[1]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. "ED" marks the
  // prehashed form.
  if (!sig || sig->size() != 74) return fehler("Signatur hat nicht das minisign-Format");
  const std::string_view art = std::string_view(*sig).substr(0, 2);
  if (art != "Ed" && art != "ED") return fehler("Signatur: unbekanntes Verfahren");
  if (std::memcmp(schluessel.id.data(), sig->data() + 2, schluessel.id.size()) != 0) {
    return fehler("Signatur stammt von einem anderen Schlüssel");
  }
  const auto* sig64 = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int ok;
  if (art == "ED") {
    // crypto_generichash_BYTES_MAX is 64, so this is the unkeyed BLAKE2b-512 digest of the whole
    // data.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(daten.data()), daten.size(),
                       nullptr, 0);
    ok = crypto_sign_verify_detached(sig64, digest, sizeof digest, schluessel.schluessel.data());
  } else {
    ok = crypto_sign_verify_detached(sig64, reinterpret_cast<const unsigned char*>(daten.data()), daten.size(),
                                     schluessel.schluessel.data());
  }
  if (ok != 0) return fehler("Signatur ungültig: die Datei passt nicht zu ihrer Signatur");

  // The global signature binds the trusted comment to the file's signature.
  auto global = base64_lesen(z[3]);
  if (!global || global->size() != crypto_sign_BYTES) return fehler("Signatur hat nicht das minisign-Format");
  // The covered text is the 64 signature bytes followed by the trusted comment without its
  // "trusted comment: " prefix.
  std::string gedeckt(sig->data() + 10, 64);
  gedeckt += z[2].substr(std::string_view("trusted comment: ").size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(gedeckt.data()), gedeckt.size(),
                                  schluessel.schluessel.data()) != 0) {
    return fehler("Signatur ungültig: der vertrauenswürdige Kommentar wurde verändert");
  }
  return {};
}

}  // namespace zn

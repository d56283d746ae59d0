#include "huelle/gemeinsam/navigation.hpp"

#include <curl/curl.h>

#include <memory>

namespace zn {

namespace {

bool ascii_buchstabe(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_ziffer(char c) { return c >= '0' && c <= '9'; }
char klein(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct UrlFrei {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

std::optional<std::string> teil(CURLU* h, CURLUPart welcher) {
  char* wert = nullptr;
  if (curl_url_get(h, welcher, &wert, 0) != CURLUE_OK || !wert) return std::nullopt;
  std::string aus(wert);
  curl_free(wert);
  return aus;
}

// The host of an https address as a web view reads it (after "https://", the authority
// ends at the first "/", "\\", "?" or "#"), for addresses of the plain form: no blanks,
// control characters or backslashes anywhere, exactly two slashes after the scheme, no
// user information, no percent sign in the host. Anything else answers nothing, since
// the two readings could then name different hosts.
std::optional<std::string> https_host_schlicht(std::string_view url) {
  for (const char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || c == '\\') return std::nullopt;
  }
  constexpr std::string_view vorne = "https://";
  if (url.size() <= vorne.size()) return std::nullopt;
  for (std::size_t i = 0; i < vorne.size(); ++i) {
    if (klein(url[i]) != vorne[i]) return std::nullopt;
  }
  std::string_view autoritaet = url.substr(vorne.size());
  autoritaet = autoritaet.substr(0, autoritaet.find_first_of("/?#"));
  if (autoritaet.empty() || autoritaet.find_first_of("@%") != std::string_view::npos) return std::nullopt;
  std::string_view host = autoritaet;
  if (const auto doppelpunkt = host.rfind(':');
      doppelpunkt != std::string_view::npos && host.find(']') == std::string_view::npos) {
    for (const char c : host.substr(doppelpunkt + 1)) {
      if (!ascii_ziffer(c)) return std::nullopt;
    }
    host = host.substr(0, doppelpunkt);
  }
  if (host.empty()) return std::nullopt;
  std::string aus(host);
  for (char& c : aus) c = klein(c);
  return aus;
}

}  // namespace

std::optional<std::string> adresse_schema(std::string_view adresse) {
  // A scheme: a letter, then letters, digits, "+", "-" or "."; then ":".
  if (adresse.empty() || !ascii_buchstabe(adresse[0])) return std::nullopt;
  std::string schema;
  for (char c : adresse) {
    if (c == ':') return schema;
    if (!ascii_buchstabe(c) && !ascii_ziffer(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    schema.push_back(klein(c));
  }
  return std::nullopt;
}

bool kasse_navigation_pruefen(std::string_view adresse) {
  const auto schema = adresse_schema(adresse);
  if (!schema) return false;
  // An https address must read the same way to every parser: no user information, no
  // backslash, no blanks or control characters.
  if (*schema == "https") return https_host_schlicht(adresse).has_value();
  return *schema == "about" || *schema == "blob";
}

std::optional<std::string> kasse_adresse_pruefen(std::string_view url, std::string_view domain) {
  if (domain.empty()) return std::nullopt;
  // The web view reads the address by the WHATWG rules and libcurl by its own; only an
  // address whose host is the same in both readings is taken.
  const auto web_host = https_host_schlicht(url);
  if (!web_host) return std::nullopt;
  std::unique_ptr<CURLU, UrlFrei> h(curl_url());
  if (!h) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(h.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto schema = teil(h.get(), CURLUPART_SCHEME);
  if (!schema || *schema != "https") return std::nullopt;
  auto host = teil(h.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  for (char& c : *host) c = klein(c);
  if (*host != *web_host || teil(h.get(), CURLUPART_USER) || teil(h.get(), CURLUPART_PASSWORD)) {
    return std::nullopt;
  }
  const bool gleich = *host == domain;
  const bool darunter = host->size() > domain.size() && host->ends_with(domain) &&
                        (*host)[host->size() - domain.size() - 1] == '.';
  if (!gleich && !darunter) return std::nullopt;
  curl_url_set(h.get(), CURLUPART_HOST, host->c_str(), 0);
  return teil(h.get(), CURLUPART_URL);
}

bool haupt_navigation_erlaubt(std::string_view adresse) {
  return adresse.size() > seiten_ursprung.size() && adresse.starts_with(seiten_ursprung) &&
         adresse[seiten_ursprung.size()] == '/';
}

}  // namespace zn

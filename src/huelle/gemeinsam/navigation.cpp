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
  return schema && (*schema == "https" || *schema == "about" || *schema == "blob");
}

std::optional<std::string> kasse_adresse_pruefen(std::string_view url, std::string_view domain) {
  if (domain.empty()) return std::nullopt;
  std::unique_ptr<CURLU, UrlFrei> h(curl_url());
  if (!h) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(h.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto schema = teil(h.get(), CURLUPART_SCHEME);
  if (!schema || *schema != "https") return std::nullopt;
  auto host = teil(h.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  for (char& c : *host) c = klein(c);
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

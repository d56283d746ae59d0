// Address rules of the checkout window and of the main window.
#include <gtest/gtest.h>

#include "huelle/gemeinsam/navigation.hpp"

namespace zn {
namespace {

// The domain matches itself and any subdomain below it, regardless of case and with any port, but
// over https only. A host that merely starts or ends with the domain text is refused.
TEST(Kasse, AdressenDesAnbieters) {
  const std::string domain = "checkout.tebex.io";
  struct Fall {
    const char* url;
    bool erlaubt;
  } faelle[] = {
      {"https://checkout.tebex.io/pay/abc", true},
      {"https://a.checkout.tebex.io/x", true},
      {"https://x.y.checkout.tebex.io/", true},
      {"https://CHECKOUT.Tebex.IO/pay", true},
      {"https://checkout.tebex.io:8443/pay", true},
      {"http://checkout.tebex.io/pay", false},
      {"https://checkout.tebex.io.evil.com/", false},
      {"https://evilcheckout.tebex.io/", false},
      {"https://tebex.io/", false},
      {"checkout.tebex.io/pay", false},
      {"https://", false},
      {"javascript:alert(1)", false},
      {"", false},
      // Addresses that a web view and libcurl read with different hosts, or that carry
      // user information, are refused.
      {"https://evil.com\\@checkout.tebex.io/", false},
      {"https://evil.com\\@checkout.tebex.io/pay", false},
      {"https://checkout.tebex.io\\@evil.com/", false},
      {"https://checkout.tebex.io\\pay", false},
      {"https://evil.com@checkout.tebex.io/", false},
      {"https://nutzer:pw@checkout.tebex.io/", false},
      {"https:checkout.tebex.io/pay", false},
      {"https:///checkout.tebex.io/", false},
      {"https://checkout.tebex.io\t/pay", false},
      {" https://checkout.tebex.io/", false},
      {"https://check%6Fut.tebex.io/", false},
      {"https://checkout.tebex.io?x=1", true},
      {"https://checkout.tebex.io#x", true},
  };
  // This loop only checks whether a value comes back.
  for (const auto& f : faelle) EXPECT_EQ(kasse_adresse_pruefen(f.url, domain).has_value(), f.erlaubt) << f.url;
  // The returned value is the address with its host lowered. CHECKOUT.tebex.io becomes
  // checkout.tebex.io, while the path and query stay as given.
  EXPECT_EQ(kasse_adresse_pruefen("https://CHECKOUT.tebex.io/pay?x=1", domain).value(),
            "https://checkout.tebex.io/pay?x=1");
}

// The navigation filter is wider than the address check. It lets through any https host,
// about:blank and blob addresses, whatever the case of the scheme. It refuses other schemes, a
// bare scheme name, user information, backslashes and spaces.
TEST(Kasse, NavigationsfilterNurHttpsAboutBlob) {
  struct Fall {
    const char* url;
    bool erlaubt;
  } faelle[] = {
      {"https://pay.example.com/3ds", true}, {"HTTPS://x.org/", true}, {"about:blank", true},
      {"blob:https://checkout.tebex.io/0f1e", true}, {"http://checkout.tebex.io/", false},
      {"zenaris://localhost/index.html", false}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"data:text/html,x", false}, {"", false}, {"https", false},
      {"https://evil.com\\@pay.example.com/", false}, {"https://nutzer@pay.example.com/", false},
      {"https://pay.example.com/a b", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(kasse_navigation_pruefen(f.url), f.erlaubt) << f.url;
}

// The main window may only navigate inside its own origin: scheme zenaris, host exactly localhost,
// followed by a slash. The same host without the trailing slash is refused.
TEST(Hauptfenster, NavigationNurImEigenenUrsprung) {
  struct Fall {
    const char* url;
    bool erlaubt;
  } faelle[] = {
      {"zenaris://localhost/index.html", true}, {"zenaris://localhost/", true},
      {"zenaris://localhost.evil/", false}, {"zenaris://localhost", false}, {"https://zenaris.de/", false},
      {"about:blank", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(haupt_navigation_erlaubt(f.url), f.erlaubt) << f.url;
}

}  // namespace
}  // namespace zn

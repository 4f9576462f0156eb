/*
 * Rewrites addresses for showing and comparing: one drops the user info before the host, the other
 * reduces an address to its origin.
 */
#include "tessel/http/display_url.h"

#include <libsoup/soup.h>

namespace tessel::http {

std::string displayUrl(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const size_t host = scheme + 3;
  const size_t authorityEnd = std::min(url.find_first_of("/?#", host), url.size());
  const size_t at = url.substr(host, authorityEnd - host).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, host)) + std::string(url.substr(host + at + 1));
}

std::string originOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri) return {};
  std::string text = std::string(g_uri_get_scheme(uri)) + "://" +
                     (g_uri_get_host(uri) ? g_uri_get_host(uri) : "") + ":" +
                     std::to_string(g_uri_get_port(uri));
  g_uri_unref(uri);
  return text;
}

}  // namespace tessel::http

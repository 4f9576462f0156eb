/*
 * Splits a URI with GLib into its scheme, host, path and a map of decoded query parameters, and
 * looks parameters up by name.
 */
#include "tessel/app_link/link.h"

#include <glib.h>

#include "tessel/error/error.h"

namespace tessel::app_link {

Link Link::parse(const std::string& text) {
  GError* error = nullptr;
  // ENCODED_QUERY keeps the query percent-encoded, so g_uri_parse_params below decodes each name
  // and value after splitting on '&'.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED_QUERY, &error);
  throwIfError(error);
  Link link{text,
            g_uri_get_scheme(uri),
            g_uri_get_host(uri) ? g_uri_get_host(uri) : "",
            g_uri_get_path(uri),
            {}};
  const char* query = g_uri_get_query(uri);
  GHashTable* params =
      query ? g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, &error) : nullptr;
  // The URI is released before the second error check, so a params failure still frees it.
  g_uri_unref(uri);
  throwIfError(error);
  if (params) {
    GHashTableIter iter;
    gpointer name, value;
    g_hash_table_iter_init(&iter, params);
    while (g_hash_table_iter_next(&iter, &name, &value)) {
      link.query[static_cast<const char*>(name)] = static_cast<const char*>(value);
    }
    g_hash_table_unref(params);
  }
  return link;
}

std::optional<std::string> Link::param(const std::string& name) const {
  const auto found = query.find(name);
  if (found == query.end()) return std::nullopt;
  return found->second;
}

}  // namespace tessel::app_link

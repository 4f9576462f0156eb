/*
 * Parses a WebDAV 207 Multi-Status body with libxml2 into a list of resources and turns hrefs into
 * comparable paths. Elements are matched by the DAV: namespace URI rather than by prefix, and only
 * among direct children; each response with an href gives its decoded path and whether any of its
 * property sets marks it a collection.
 */
#include "tessel/sync/multistatus.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <limits>
#include <memory>

#include "tessel/error/error.h"

namespace tessel::sync {
namespace {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// The namespace URI is what counts, so d:href and D:href both match, while an element without a
// namespace never does.
bool isDav(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         xmlStrEqual(node->ns->href, BAD_CAST "DAV:") && xmlStrEqual(node->name, BAD_CAST name);
}

// Only direct children are searched, and the first match wins.
const xmlNode* child(const xmlNode* parent, const char* name) {
  for (const xmlNode* node = parent->children; node; node = node->next) {
    if (isDav(node, name)) return node;
  }
  return nullptr;
}

// All text below the node, with surrounding spaces, tabs and line breaks trimmed; no content gives
// an empty string.
std::string textOf(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  const size_t start = text.find_first_not_of(" \t\r\n");
  const size_t end = text.find_last_not_of(" \t\r\n");
  return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

// A folder has <collection/> in the resource type of one of its property sets.
bool isFolder(const xmlNode* response) {
  for (const xmlNode* propstat = response->children; propstat; propstat = propstat->next) {
    if (!isDav(propstat, "propstat")) continue;
    const xmlNode* prop = child(propstat, "prop");
    const xmlNode* type = prop ? child(prop, "resourcetype") : nullptr;
    if (type && child(type, "collection")) return true;
  }
  return false;
}

}  // namespace

std::string hrefPath(std::string_view href) {
  if (const size_t scheme = href.find("://"); scheme != std::string_view::npos) {
    const size_t path = href.find('/', scheme + 3);
    href = path == std::string_view::npos ? std::string_view() : href.substr(path);
  }
  href = href.substr(0, href.find_first_of("?#"));
  const std::string raw(href);
  gchar* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
  // A malformed escape is kept as it stands rather than guessed at.
  std::string path = decoded ? decoded : raw;
  g_free(decoded);
  while (path.ends_with('/')) path.pop_back();
  return path;
}

std::vector<DavResource> parseMultistatus(std::string_view xml) {
  // xmlReadMemory takes the length as an int.
  if (xml.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    throw Error("The WebDAV listing is too large");
  }
  // No network access and no entity substitution: the answer is data, not a document to
  // fetch more from.
  XmlDocPtr doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "propfind.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || !isDav(root, "multistatus")) throw Error("The WebDAV server sent no listing");
  std::vector<DavResource> resources;
  for (const xmlNode* response = root->children; response; response = response->next) {
    if (!isDav(response, "response")) continue;
    const xmlNode* href = child(response, "href");
    if (!href) continue;
    resources.push_back({hrefPath(textOf(href)), isFolder(response)});
  }
  return resources;
}

}  // namespace tessel::sync

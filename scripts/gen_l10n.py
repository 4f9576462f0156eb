#!/usr/bin/env python3
"""Generates a string table class from its per-locale JSON data files.

Each data file holds {"localeName": ..., "texts": {key: text}}; the English file also
declares the parameters of the parameterised keys under "params" (a list parameter is
written "name:list", a count that picks the plural form "name:plural"). Texts mark
parameters as {name} and build settings as ${name}. The text of a key with a plural
parameter is an object of forms by CLDR cardinal category, holding exactly the categories
of its language. Every locale must define every key with English's parameters; zh_TW may
leave keys out and inherits them from zh. Any violation fails the build.
"""

import argparse
import json
import re
import sys
from pathlib import Path

LOCALES = ["de", "en", "es", "fr", "id", "ja", "nl", "pt", "ru", "tr", "uk", "zh", "zh_TW"]
PARTIAL = {"zh_TW": "zh"}
PARAM = re.compile(r"\{(\w+)\}")
SETTING = re.compile(r"\$\{(\w+)\}")
# The plural categories each language's texts give forms for, as tessel/l10n/plural.cc
# picks them; the tests hold the two together.
CATEGORIES = ["one", "few", "many", "other"]
ONE_OTHER = ["one", "other"]
PLURAL_FORMS = {
    "de": ONE_OTHER, "en": ONE_OTHER, "es": ONE_OTHER, "fr": ONE_OTHER, "id": ["other"],
    "ja": ["other"], "nl": ONE_OTHER, "pt": ONE_OTHER, "ru": CATEGORIES, "tr": ONE_OTHER,
    "uk": CATEGORIES, "zh": ["other"], "zh_TW": ["other"],
}
# Keys that are C++ keywords get a trailing underscore.
KEYWORDS = {"delete", "auto", "default", "new", "this", "switch", "case", "class"}


def fail(message):
    sys.exit(f"gen_l10n: {message}")


def cpp_name(key):
    return key + "_" if key in KEYWORDS else key


def cpp_string(text):
    return json.dumps(text, ensure_ascii=False)


def load(data_dir, prefix, settings):
    tables = {}
    for locale in LOCALES:
        path = data_dir / f"{prefix}_{locale}.json"
        data = json.loads(path.read_text(encoding="utf-8"))
        if data.get("localeName") != locale:
            fail(f"{path}: localeName must be {locale!r}")
        texts = {}
        for key, text in data["texts"].items():
            def setting(match):
                if match.group(1) not in settings:
                    fail(f"{path}: {key} uses unknown build setting {match.group(1)}")
                return settings[match.group(1)]
            if isinstance(text, dict):
                texts[key] = {form: SETTING.sub(setting, each) for form, each in text.items()}
            else:
                texts[key] = SETTING.sub(setting, text)
        tables[locale] = (path, texts, data.get("params", {}))
    return tables


def is_plural(names):
    return any(name.endswith(":plural") for name in names)


def forms_of(text):
    """The forms of a text: a plain text is its own only form."""
    return list(text.values()) if isinstance(text, dict) else [text]


def check(tables):
    _, english, params = tables["en"]
    for key, names in params.items():
        if key not in english:
            fail(f"params names unknown key {key}")
        if sum(name.endswith(":plural") for name in names) > 1:
            fail(f"en: {key} may have one plural parameter only")
        declared = {name.split(":")[0] for name in names}
        for form in forms_of(english[key]):
            if declared != set(PARAM.findall(form)):
                fail(f"en: {key} declares {sorted(declared)} but its text uses others")
    for locale, (path, texts, _) in tables.items():
        unknown = texts.keys() - english.keys()
        missing = english.keys() - texts.keys()
        if unknown:
            fail(f"{path}: unknown keys {sorted(unknown)}")
        if missing and locale not in PARTIAL:
            fail(f"{path}: missing keys {sorted(missing)}")
        for key, text in texts.items():
            plural = is_plural(params.get(key, []))
            if plural != isinstance(text, dict):
                fail(f"{path}: {key} must be {'an object of plural forms' if plural else 'a text'}")
            if plural and sorted(text, key=CATEGORIES.index) != PLURAL_FORMS[locale]:
                fail(f"{path}: {key} must have exactly the forms {PLURAL_FORMS[locale]}")
            wanted = sorted(PARAM.findall(forms_of(english[key])[0]))
            for form in forms_of(text):
                if sorted(PARAM.findall(form)) != wanted:
                    fail(f"{path}: {key} must use the parameters of the English text")


def patterns_of(tables, locale):
    texts = tables[locale][1]
    if locale in PARTIAL:
        texts = {**patterns_of(tables, PARTIAL[locale]), **texts}
    return texts


PARAM_TYPES = {"list": "const std::vector<std::string>&", "plural": "std::int64_t"}


def signature(names):
    parts = []
    for name in names:
        base, _, kind = name.partition(":")
        parts.append(f"{PARAM_TYPES.get(kind, 'std::string_view')} {base}")
    return ", ".join(parts)


def other_form(text):
    return text["other"] if isinstance(text, dict) else text


def generate(args):
    settings = dict(item.split("=", 1) for item in args.setting)
    tables = load(Path(args.data_dir), args.prefix, settings)
    check(tables)
    english, params = tables["en"][1], tables["en"][2]
    keys = list(english)
    plural_keys = [key for key in keys if is_plural(params.get(key, []))]
    cls, ns = args.class_name, args.namespace

    accessors = []
    for key in keys:
        if key in params:
            accessors.append(f"  std::string {cpp_name(key)}({signature(params[key])}) const;")
        else:
            accessors.append(
                f"  const std::string& {cpp_name(key)}() const {{\n"
                f"    return pattern(Key::{cpp_name(key)});\n  }}"
            )
    header = f"""// Generated by scripts/gen_l10n.py from the {args.prefix}_<locale>.json data files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/l10n/locale.h"
#include "tessel/l10n/plural.h"
#include "tessel/l10n/supported_locales.h"

namespace {ns} {{

class {cls} {{
 public:
  enum class Key {{
{chr(10).join(f"    {cpp_name(k)}," for k in keys)}
  }};
  static constexpr std::size_t keyCount = {len(keys)};

  explicit {cls}(tessel::l10n::SupportedLocale locale) : locale_(locale) {{}}

  tessel::l10n::SupportedLocale locale() const {{ return locale_; }}
  std::string_view localeName() const {{ return tessel::l10n::localeName(locale_); }}

  // The stored text of `key`, with its parameters still as {{name}} marks; for a key with
  // plural forms, its "other" form.
  const std::string& pattern(Key key) const;
  // Whether `key` has a form per plural category.
  static bool isPlural(Key key);
  // The stored form of plural `key` for `category`, empty where the language has none.
  const std::string& pattern(Key key, tessel::l10n::PluralCategory category) const;

{chr(10).join(accessors)}

 private:
  const std::string& pluralPattern(Key key, std::int64_t count) const;

  tessel::l10n::SupportedLocale locale_;
}};

// The table for `locale`; throws for a language no table exists in.
{cls} lookup{cls}(const tessel::l10n::Locale& locale);

}}  // namespace {ns}
"""

    rows, plural_rows = [], []
    for locale in LOCALES:
        texts = patterns_of(tables, locale)
        rows.append("      {" + ",\n       ".join(cpp_string(other_form(texts[k])) for k in keys) + "},")
        forms = [
            "{" + ", ".join(cpp_string(texts[k].get(c, "")) for c in CATEGORIES) + "}"
            for k in plural_keys
        ]
        plural_rows.append("      {{" + ",\n        ".join(forms) + "}},")
    plural_index = ", ".join(
        str(plural_keys.index(k)) if k in plural_keys else "-1" for k in keys
    )
    filled = []
    for key, names in params.items():
        prep, args_list = [], []
        pick = f"pattern(Key::{cpp_name(key)})"
        for name in names:
            base, _, kind = name.partition(":")
            if kind == "list":
                prep.append(f"  const auto {base}Text = tessel::l10n::listText({base});")
                args_list.append(f'{{"{base}", {base}Text}}')
            elif kind == "plural":
                prep.append(f"  const auto {base}Text = std::to_string({base});")
                args_list.append(f'{{"{base}", {base}Text}}')
                pick = f"pluralPattern(Key::{cpp_name(key)}, {base})"
            else:
                args_list.append(f'{{"{base}", {base}}}')
        filled.append(
            f"std::string {cls}::{cpp_name(key)}({signature(names)}) const {{\n"
            + "".join(line + "\n" for line in prep)
            + f"  return tessel::l10n::fillPattern({pick}, {{{', '.join(args_list)}}});\n"
            + "}\n"
        )
    source = f"""// Generated by scripts/gen_l10n.py from the {args.prefix}_<locale>.json data files.
#include "{args.include}"

#include <array>

#include "tessel/l10n/text_params.h"

namespace {ns} {{
namespace {{

using Patterns = std::array<std::string, {cls}::keyCount>;
using PluralForms = std::array<std::string, tessel::l10n::pluralCategoryCount>;
constexpr std::size_t pluralKeyCount = {len(plural_keys)};
using PluralPatterns = std::array<PluralForms, pluralKeyCount>;

const std::array<Patterns, tessel::l10n::supportedLocaleCount>& allPatterns() {{
  static const std::array<Patterns, tessel::l10n::supportedLocaleCount> patterns = {{{{
{chr(10).join(rows)}
  }}}};
  return patterns;
}}

const std::array<PluralPatterns, tessel::l10n::supportedLocaleCount>& allPluralPatterns() {{
  static const std::array<PluralPatterns, tessel::l10n::supportedLocaleCount> patterns = {{{{
{chr(10).join(plural_rows)}
  }}}};
  return patterns;
}}

// Each key's row in the plural patterns, or -1.
constexpr std::array<int, {cls}::keyCount> pluralIndex = {{{plural_index}}};

}}  // namespace

const std::string& {cls}::pattern(Key key) const {{
  return allPatterns()[static_cast<std::size_t>(locale_)][static_cast<std::size_t>(key)];
}}

bool {cls}::isPlural(Key key) {{ return pluralIndex[static_cast<std::size_t>(key)] >= 0; }}

const std::string& {cls}::pattern(Key key, tessel::l10n::PluralCategory category) const {{
  const int row = pluralIndex[static_cast<std::size_t>(key)];
  if (row < 0) return pattern(key);
  return allPluralPatterns()[static_cast<std::size_t>(locale_)][static_cast<std::size_t>(row)]
                            [static_cast<std::size_t>(category)];
}}

const std::string& {cls}::pluralPattern(Key key, std::int64_t count) const {{
  return pattern(key, tessel::l10n::pluralCategory(locale_, count));
}}

{chr(10).join(filled)}
{cls} lookup{cls}(const tessel::l10n::Locale& locale) {{
  return {cls}(tessel::l10n::tableLocaleFor(locale, "{cls}"));
}}

}}  // namespace {ns}
"""
    for path, text in ((args.header, header), (args.source, source)):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        if not path.exists() or path.read_text(encoding="utf-8") != text:
            path.write_text(text, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--class-name", required=True)
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--include", required=True, help="the header's include path")
    parser.add_argument("--header", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--setting", action="append", default=[], help="name=value")
    generate(parser.parse_args())


if __name__ == "__main__":
    main()

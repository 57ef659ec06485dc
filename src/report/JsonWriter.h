// JSON as sidora-cli writes and reads it, on nlohmann-json. Keys keep the
// order they are set in, so that the output reads as documented.
#pragma once

#include <string>

#include <nlohmann/json.hpp>
#include <wx/string.h>

using Json = nlohmann::ordered_json;

// A text as a JSON string value (UTF-8).
inline std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

// The JSON text of `value`: pretty with `indent` >= 0, one line otherwise.
// Bytes that are not UTF-8 are replaced rather than failing the output.
std::string JsonText(const Json& value, int indent = -1);

// A JSON string literal for a text.
std::string JsonString(const wxString& text);

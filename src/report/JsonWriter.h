// A JSON string literal for a text (UTF-8, with the escapes JSON needs).
#pragma once

#include <string>

#include <wx/string.h>

std::string JsonString(const wxString& text);

/*
 * Dumps JSON values and wxWidgets text as UTF-8, leaving non-ASCII characters unescaped.
 */
#include "report/JsonWriter.h"

std::string JsonText(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string JsonString(const wxString& text)
{
    return JsonText(Json(Utf8(text)));
}

// The tool's JSON reports as the tests read them: parsed whole, rows found by
// their name field, so that a test compares fields and not the layout.
#ifndef QORVAN_TOOLS_QVDICT_JSON_TEST_SUPPORT_H
#define QORVAN_TOOLS_QVDICT_JSON_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

// The one JSON document out holds; null, and a failure that shows out, when
// it holds none.
inline nlohmann::json ParsedJson(const std::string& out) {
    nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
    if (parsed.is_discarded()) {
        ADD_FAILURE() << "not one JSON document:\n" << out;
        return nullptr;
    }
    return parsed;
}

// The first object of rows whose key holds value; null when there is none.
inline nlohmann::json RowWhere(const nlohmann::json& rows, const std::string& key, const std::string& value) {
    if (!rows.is_array()) return nullptr;
    for (const nlohmann::json& row : rows) {
        if (row.is_object() && row.contains(key) && row[key] == value) return row;
    }
    return nullptr;
}

#endif

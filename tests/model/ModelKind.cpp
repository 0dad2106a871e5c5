/*
 * Shared helpers through which the model's text values reach either side directly and come back as
 * text. For the organizer they turn values into bound SQL columns and read rows back; for the
 * handheld they walk a folder of the store or read a file. Lookups on both sides compare keyOf of
 * the label with the key and throw when nothing matches, so a missing item ends the seed with a
 * failure instead of passing unnoticed.
 */
#include "ModelKind.h"

#include "common/Clock.h"
#include "platform/device/FileSystem.h"

namespace model {

db::Value madeModified() {
    return common::localNow() - 1.0;
}

db::Value editedModified() {
    return common::localNow() + 60 * e2e::kOneSecond;
}

// An id of 0 means there is no row yet and inserts one. Otherwise placeholders are numbered as the
// values are pushed, and the id takes the last: columns A and B give "set A = ?1, B = ?2 where ID
// = ?3". An update needs at least one column.
std::int64_t writeRow(e2e::SyncWorld& world, const std::string& table,
                      const std::vector<std::pair<std::string, db::Value>>& columns,
                      std::int64_t id) {
    if (id == 0) {
        return world.insert(table, columns);
    }
    std::string assignments;
    std::vector<db::Value> values;
    for (const auto& [name, value] : columns) {
        values.push_back(value);
        assignments +=
            (assignments.empty() ? "" : ", ") + name + " = ?" + std::to_string(values.size());
    }
    values.push_back(id);
    world.execute(
        "update " + table + " set " + assignments + " where ID = ?" + std::to_string(values.size()),
        values);
    return id;
}

db::Value dateValue(const std::string& text) {
    return text.empty() ? db::Value{} : db::Value{parseDateTime(text)};
}

std::string readDate(db::Query& row, const std::string& column) {
    if (row.isNull(column)) {
        return {};
    }
    const DateTime value = row.real(column);
    return common::isEmptyDate(value) ? "0.0" : formatDateTime(value);
}

std::string handheldDate(DateTime value) {
    return poom::isNoDate(value) ? "" : formatDateTime(value);
}

void setDescription(Random& random, Values& values, Side side) {
    // The side is tested first, so a handheld description draws no chance from the generator;
    // swapping the tests would change what a seed produces. The line break below matters too:
    // formatOf reports rich only from two paragraphs up.
    if (side == Side::Organizer && random.chance(40)) {
        values["notes"] = randomWords(random, 3) + "\n" + randomWords(random, 2);
        values["format"] = "rich";
    } else {
        values["notes"] = randomWords(random, 4);
        values["format"] = "plain";
    }
}

db::Value descriptionColumn(const Values& values) {
    if (values.at("notes").empty()) {
        return {};
    }
    auto found = values.find("format");
    const bool rich = found != values.end() && found->second == "rich";
    std::vector<std::uint8_t> bytes =
        descriptionRvf(values.at("notes"), rich ? BodyFormat::Rich : BodyFormat::Plain);
    return db::Bytes(bytes.begin(), bytes.end());
}

void readDescription(db::Query& row, std::string& text, std::string& format) {
    text.clear();
    format = "plain";
    const db::Bytes description = row.bytes("Description");
    if (!description.empty() &&
        !readRvf(std::vector<std::uint8_t>(description.begin(), description.end()), text, format)) {
        // A marker instead of the text, so that unreadable bytes show as a difference in the notes
        // and not as an empty description.
        text = "(damaged description)";
    }
}

std::int64_t organizerIdOf(e2e::SyncWorld& world, const std::string& sql,
                           const std::string& labelColumn, const std::string& key) {
    for (auto row = world.select(sql); !row->eof(); row->next()) {
        if (keyOf(row->text(labelColumn)) == key) {
            return row->integer("ID");
        }
    }
    throw std::runtime_error("no record " + key + " in the organizer");
}

std::vector<std::uint8_t> handheldFile(const std::u16string& path) {
    device::File file;
    std::vector<std::uint8_t> bytes(1 << 20);
    std::size_t got = 0;
    if (device::openExisting(path, file) == 0) {
        file.read(bytes, got);
    }
    // got is still 0 when the file did not open, which leaves no bytes.
    bytes.resize(got);
    return bytes;
}

void deleteHandheldItem(int folder, const std::string& property, const std::string& key) {
    e2e::SyncWorld::Store store;
    // handheldOidOf throws on an unknown key, so find is reached only with an OID just seen in
    // this folder.
    store.find(folder, handheldOidOf(store, folder, property, key))->Delete();
}

std::int32_t handheldOidOf(e2e::SyncWorld::Store& store, int folder, const std::string& property,
                           const std::string& key) {
    for (const poom::PimItem& item : store.all(folder)) {
        if (keyOf(item.Text(property)) == key) {
            return item.Oid();
        }
    }
    throw std::runtime_error("no item " + key + " on the handheld");
}

}  // namespace model

/*
 * Keeps a list of expected items beside the real organizer and handheld and checks one against the
 * other. populate and change apply each random action to both the real side and the list;
 * expectRun then applies a run's rules to the list alone, and differences reads the real sides
 * back and compares. The order matters: expectRun has to follow the real run with the same
 * options, and come before differences. An item's organizer and handheld values are optional,
 * empty meaning that side does not have it, while paired and organizerEdited carry what earlier
 * steps did into the next run.
 */
#include "ModelWorld.h"

#include <map>

namespace model {
namespace {

// A value in a failure message, with its line ends shown.
std::string shown(const std::string& value) {
    std::string text = "'";
    for (char letter : value) {
        text += letter == '\r'   ? std::string("\\r")
                : letter == '\n' ? std::string("\\n")
                                 : std::string(1, letter);
    }
    return text + "'";
}

}  // namespace

std::vector<std::string> RunOptions::arguments(bool dryRun) const {
    std::vector<std::string> options{"--direction", std::to_string(direction),
                                     withDelete ? "--delete" : "--no-delete"};
    if (dryRun) {
        options.push_back("--dry-run");
    }
    return options;
}

std::string RunOptions::name() const {
    // Delete is named only when it is on, so a failure text without it means the run had
    // --no-delete.
    return "--direction " + std::to_string(direction) + (withDelete ? " --delete" : "");
}

ModelWorld::ModelWorld(unsigned seed, const std::string& kinds) : random_(seed) {
    // In the order of a run's stages.
    std::vector<std::unique_ptr<ModelKind>> all;
    all.push_back(notesModel());
    all.push_back(tasksModel());
    all.push_back(appointmentsModel());
    all.push_back(contactsModel());
    for (auto& kind : all) {
        // The commas around both texts make only whole names match: "tasks,calendar" becomes
        // ",tasks,calendar,", which contains ",tasks," but not ",task,". A blank after a comma
        // would keep that name from matching.
        if (kinds.empty() ||
            ("," + kinds + ",").find("," + kind->option() + ",") != std::string::npos) {
            kinds_.push_back(std::move(kind));
        }
    }
    // change draws a kind by index and needs at least one to draw from.
    if (kinds_.empty()) {
        throw std::invalid_argument("no kind named in '" + kinds + "'");
    }
}

std::string ModelWorld::kindsArgument() const {
    std::string kinds;
    for (const auto& kind : kinds_) {
        kinds += (kinds.empty() ? "" : ",") + kind->option();
    }
    return kinds;
}

// Each kind gets two items per round and the twin, so 3 gives seven items of a kind.
void ModelWorld::populate(int itemsPerSide) {
    for (const auto& kind : kinds_) {
        for (int i = 0; i < itemsPerSide; ++i) {
            add(*kind, Side::Organizer);
            add(*kind, Side::Handheld);
        }
        // And one item that both sides already hold alike, as far as the handheld can hold
        // it, with no pair yet: the first run pairs the two and moves nothing.
        Item& twin = add(*kind, Side::Organizer);
        // twin refers into the items_ vector and holds only until the next add, which may move the
        // items. The handheld values are derived from the organizer's, so expectRun finds the two
        // alike.
        twin.handheld = kind->toHandheld(*twin.organizer);
        kind->write(world_, Side::Handheld, *twin.handheld, true);
    }
}

Item& ModelWorld::add(ModelKind& kind, Side side) {
    Item item;
    item.kind = &kind;
    // The counter runs across all kinds and is not set back, so the key of a deleted item does not
    // return on a new one.
    item.key = "K" + std::to_string(nextKey_++);
    const Values values = kind.made(random_, item.key, side);
    kind.write(world_, side, values, true);
    (side == Side::Organizer ? item.organizer : item.handheld) = values;
    items_.push_back(std::move(item));
    return items_.back();
}

std::vector<std::string> ModelWorld::change() {
    std::vector<std::string> done;
    // One to five attempts. An attempt that finds no item to edit or delete is dropped, so the
    // answer can be shorter or even empty.
    for (int changes = 1 + random_.below(5); changes > 0; --changes) {
        ModelKind& kind =
            *kinds_[static_cast<std::size_t>(random_.below(static_cast<int>(kinds_.size())))];
        const Side side = random_.chance(50) ? Side::Organizer : Side::Handheld;
        // Of 100 values, 0 to 24 add, 25 to 79 edit and 80 to 99 delete.
        const int action = random_.below(100);
        if (action < 25) {
            const Item& item = add(kind, side);
            done.push_back("added " + describe(item) + " on the " + sideName(side));
            continue;
        }
        // An item that both sides hold alike but no run has paired yet is left alone: an
        // edit would make it two items, each with the same key.
        std::vector<Item*> present;
        for (Item& item : items_) {
            const bool unpairedTwin = item.organizer && item.handheld && !item.paired;
            if (item.kind == &kind && (side == Side::Organizer ? item.organizer : item.handheld) &&
                !unpairedTwin) {
                // These pointers into items_ are good for this attempt only, since an add in a
                // later one may move the items; the list is therefore built anew each time.
                present.push_back(&item);
            }
        }
        if (present.empty()) {
            continue;
        }
        Item& item = *random_.pick(present);
        std::optional<Values>& values = side == Side::Organizer ? item.organizer : item.handheld;
        if (action < 80) {
            values = kind.edited(random_, *values, side);
            kind.write(world_, side, *values, false);
            // The mark stays through later handheld edits and until a run stores the pair, because
            // expectRun uses it to decide which side wins.
            item.organizerEdited = item.organizerEdited || side == Side::Organizer;
            done.push_back("edited " + describe(item) + " on the " + sideName(side));
        } else {
            kind.remove(world_, side, item.key);
            // The item stays in items_ even when both sides are now empty; expectRun drops it.
            values.reset();
            // The pair is forgotten at the next run: the item left is one without a
            // counterpart.
            item.paired = false;
            done.push_back("deleted " + describe(item) + " on the " + sideName(side));
        }
    }
    // The caller's next step is a run, a separate process that works on the same database.
    world_.closeOrganizer();
    return done;
}

RunOptions ModelWorld::randomRun() {
    // Values in braces are evaluated left to right, so the direction is drawn before the delete
    // option and a seed repeats the same runs.
    return {random_.below(3), random_.chance(50)};
}

void ModelWorld::expectRun(const RunOptions& run) {
    // Direction 0 takes the handheld's items in, 1 sends the organizer's out, and 2 does both.
    const bool inbound = run.direction == 0 || run.direction == 2;
    const bool outbound = run.direction == 1 || run.direction == 2;
    std::vector<Item> kept;
    for (Item& item : items_) {
        ModelKind& kind = *item.kind;
        bool pairStored = false;
        // When the two are not alike, no pair is stored and the item is kept as it was.
        if (item.organizer && item.handheld && !item.paired) {
            // Alike on both sides without a pair: the run pairs them and stores the pair.
            pairStored = kind.comparable(kind.toHandheld(*item.organizer)) ==
                         kind.comparable(*item.handheld);
        } else if (item.organizer && item.handheld) {
            // A pair: nothing travels while both hold the same; otherwise the organizer's
            // edit wins where it is sent, and the handheld's copy is written over the record
            // where it is taken in.
            if (kind.comparable(kind.toHandheld(*item.organizer)) !=
                kind.comparable(*item.handheld)) {
                // With both sides edited, directions 1 and 2 send the organizer's values and
                // direction 0 takes the handheld's. With only the handheld edited, direction 1
                // changes nothing, and the difference waits for a run that takes items in.
                if (outbound && item.organizerEdited) {
                    item.handheld = kind.toHandheld(*item.organizer);
                    pairStored = true;
                } else if (inbound) {
                    // The old record is passed along so that values the handheld cannot hold
                    // survive the overwrite.
                    item.organizer = kind.toOrganizer(*item.handheld, &*item.organizer);
                    pairStored = true;
                }
            }
        } else if (item.organizer) {
            // An item only the organizer has is copied out by directions 1 and 2. Under direction
            // 0 it is kept, or deleted with the delete option; so a deletion on the handheld is
            // undone by a run both ways, whatever that option says.
            if (outbound) {
                item.handheld = kind.toHandheld(*item.organizer);
                pairStored = true;
            } else if (run.withDelete) {
                // Leaving the item out of kept means it is expected to be gone from both sides.
                continue;
            }
        } else if (item.handheld) {
            // The mirror case: directions 0 and 2 make a new record, and only direction 1 with the
            // delete option removes the item.
            if (inbound) {
                item.organizer = kind.toOrganizer(*item.handheld, nullptr);
                pairStored = true;
            } else if (run.withDelete) {
                continue;
            }
        } else {
            continue;  // gone on both sides
        }
        // Where nothing was stored the edit mark survives, even if both sides compare equal, so a
        // later outbound run still lets the organizer win.
        if (pairStored) {
            item.paired = true;
            item.organizerEdited = false;
        }
        kept.push_back(std::move(item));
    }
    items_ = std::move(kept);
}

std::string ModelWorld::describe(const Item& item) const {
    return item.kind->option() + " item " + item.key;
}

std::string ModelWorld::valuesOf(const std::string& key) const {
    std::string text;
    for (const Item& item : items_) {
        if (item.key != key) {
            continue;
        }
        // A side without the item still gets its heading, with no values after it, so that the
        // message shows the absence.
        for (const auto& [side, values] : {std::pair{Side::Organizer, &item.organizer},
                                           std::pair{Side::Handheld, &item.handheld}}) {
            text += "\n    " + describe(item) + " on the " + sideName(side) + ":";
            for (const auto& [name, value] : values->value_or(Values{})) {
                text += " " + name + "=" + shown(value);
            }
        }
    }
    return text;
}

std::vector<std::string> ModelWorld::differences() {
    std::vector<std::string> found;
    for (const auto& kind : kinds_) {
        for (Side side : {Side::Organizer, Side::Handheld}) {
            // A multimap, because a map would hide a second copy of the same key, which is one of
            // the errors looked for.
            std::multimap<std::string, Values> held;
            for (Values& values : kind->read(world_, side)) {
                // The key is taken before the values are moved away. Indexing also adds an empty
                // label where there is none, so the lookup by label further down cannot throw.
                const std::string key = keyOf(values[kind->labelName()]);
                held.emplace(key, std::move(values));
            }
            const std::string where = std::string(" on the ") + sideName(side);
            for (const Item& item : items_) {
                if (item.kind != kind.get()) {
                    continue;
                }
                const std::optional<Values>& expected =
                    side == Side::Organizer ? item.organizer : item.handheld;
                const std::size_t count = held.count(item.key);
                if (!expected) {
                    if (count > 0) {
                        found.push_back(describe(item) + where + ": present, expected gone");
                    }
                    continue;
                }
                if (count == 0) {
                    found.push_back(describe(item) + where + ": lost");
                    continue;
                }
                if (count > 1) {
                    found.push_back(describe(item) + where + ": " + std::to_string(count) +
                                    " copies; the model holds:" + valuesOf(item.key));
                }
                // With several copies only the first is compared; the others are covered by the
                // count reported above.
                const Values actual = kind->comparable(held.find(item.key)->second);
                // Only names the model expects are checked, so an extra value read from a side is
                // not reported. A missing one shows as "(none)", unless the model left it open
                // with kAnyValue.
                for (const auto& [name, value] : kind->comparable(*expected)) {
                    auto got = actual.find(name);
                    const std::string gotText = got == actual.end() ? "(none)" : got->second;
                    if (value != kAnyValue && gotText != value) {
                        found.push_back(describe(item) + where + ": " + name + " expected " +
                                        shown(value) + ", holds " + shown(gotText));
                    }
                }
            }
            // The other way round: what a side holds under a key the model does not have for this
            // kind, such as a record the run should not have made. Each copy is reported.
            for (const auto& [key, values] : held) {
                bool known = false;
                for (const Item& item : items_) {
                    known = known || (item.kind == kind.get() && item.key == key);
                }
                if (!known) {
                    found.push_back(kind->option() + " item " +
                                    shown(values.at(kind->labelName())) + where +
                                    ": not in the model");
                }
            }
        }
    }
    // Reading the organizer opened it again, and the next run needs it closed.
    world_.closeOrganizer();
    return found;
}

}  // namespace model

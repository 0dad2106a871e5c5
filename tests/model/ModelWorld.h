#pragma once
// One random world of the model test: a real SyncWorld (a database file and a handheld served
// by `cedevice serve`) and the test's own model of it: every item by its key, the values each
// side holds of it, whether a run has paired it, and whether the organizer's record was edited
// since. Changes are made on a side and in the model at once; after a run the model applies
// the reconciliation's rules itself and both sides are compared with it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModelKind.h"
#include "SyncWorld.h"

namespace model {

struct Item {
    ModelKind* kind = nullptr;
    std::string key;
    std::optional<Values> organizer;
    std::optional<Values> handheld;
    // A run stored a pair for the two, so that both are one item to the next run.
    bool paired = false;
    // Edited in the organizer since its pair was last stored (its `modified` is later).
    bool organizerEdited = false;
};

struct RunOptions {
    int direction = 2;
    bool withDelete = false;

    std::vector<std::string> arguments(bool dryRun = false) const;
    std::string name() const;
};

class ModelWorld {
public:
    // `kinds` as --kinds names them ("tasks,calendar"); every kind when empty.
    ModelWorld(unsigned seed, const std::string& kinds);

    // Items of every kind made on both sides, before any run.
    void populate(int itemsPerSide);
    // A few random additions, edits and deletions on either side; what they were, one line
    // each.
    std::vector<std::string> change();
    RunOptions randomRun();

    // The run's effect on the model, by the reconciliation's rules.
    void expectRun(const RunOptions& run);
    // Every difference between the model and both sides, one line each.
    std::vector<std::string> differences();

    // The model's values of the item with `key` on both sides, for a failure message.
    std::string valuesOf(const std::string& key) const;

    e2e::SyncWorld& world() { return world_; }
    std::string kindsArgument() const;

private:
    Item& add(ModelKind& kind, Side side);
    std::string describe(const Item& item) const;

    Random random_;
    e2e::SyncWorld world_;
    std::vector<std::unique_ptr<ModelKind>> kinds_;
    std::vector<Item> items_;
    int nextKey_ = 1;
};

}  // namespace model

#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace kivora {

// The entries made for a list's previous pass, found again for the elements of the next
// pass. A list re-read after a sale comes in the same order, so an element is first looked for
// at its own position (moved by the shift of the last insertion or removal seen) and only then
// by id: a steady list is matched without hashing its ids. Entry has `id()`.
template <class Entry> class ListPassCache {
public:
    using Slot = std::unique_ptr<Entry>;

    // The previous pass's entry of this id for the element at `position` of the pass being
    // built, taken out of the cache; null when there is none. Each entry is taken once.
    // `isFor(entry)` tells cheaply whether the entry found at the element's place is its own.
    template <class IsFor> Slot take(qsizetype position, const QString& id, IsFor isFor)
    {
        const qsizetype guess = position + shift_;
        const auto count = qsizetype(previous_.size());
        if (guess >= 0 && guess < count && previous_[size_t(guess)]
            && isFor(*previous_[size_t(guess)]))
            return std::move(previous_[size_t(guess)]);
        if (!indexed_) {
            byId_.clear();
            byId_.reserve(count);
            for (qsizetype k = 0; k < count; ++k)
                if (const Slot& s = previous_[size_t(k)])
                    byId_.insert(s->id(), k);
            indexed_ = true;
        }
        const auto found = byId_.constFind(id);
        if (found == byId_.constEnd())
            return {};
        Slot& slot = previous_[size_t(*found)];
        if (!slot || slot->id() != id)
            return {};
        shift_ = *found - position;
        return std::move(slot);
    }

    // An empty list for the entries of the next pass, with room for them.
    std::vector<Slot> startPass(size_t count)
    {
        std::vector<Slot> next = std::move(spare_);
        next.clear();
        next.reserve(count);
        return next;
    }

    // The entries of the pass just built, in its order; entries not taken are dropped.
    void finish(std::vector<Slot> next)
    {
        spare_ = std::move(previous_);
        spare_.clear();
        previous_ = std::move(next);
        byId_.clear();
        indexed_ = false;
        shift_ = 0;
    }

    Slot take(qsizetype position, const QString& id)
    {
        return take(position, id, [&id](const Entry& e) { return e.id() == id; });
    }

    // The entry the element at `position` most likely has, if any; for reading ahead.
    const Entry* peek(qsizetype position) const
    {
        const qsizetype guess = position + shift_;
        return guess >= 0 && guess < qsizetype(previous_.size()) ? previous_[size_t(guess)].get()
                                                                   : nullptr;
    }

    qsizetype size() const { return qsizetype(previous_.size()); }

private:
    std::vector<Slot> previous_;
    std::vector<Slot> spare_; // the list before, kept for its room
    QHash<QString, qsizetype> byId_; // built on the first miss of a pass
    bool indexed_ = false;
    qsizetype shift_ = 0;
};

} // namespace kivora

// One published immutable value (settings) that threads load while an editor replaces it: a
// loader gets a whole snapshot and keeps it as long as it holds the pointer; Publish never
// changes a snapshot someone holds. Loading takes a reference, never allocates. Any thread.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

template <typename T>
class SnapshotSlot {
public:
    SnapshotSlot() = default;
    explicit SnapshotSlot(std::shared_ptr<const T> value) : m_value(std::move(value)) {}
    SnapshotSlot(const SnapshotSlot&) = delete;
    SnapshotSlot& operator=(const SnapshotSlot&) = delete;

    std::shared_ptr<const T> Load() const { return std::atomic_load(&m_value); }
    // The replaced snapshot is freed by its last holder.
    void Publish(std::shared_ptr<const T> value) { std::atomic_store(&m_value, std::move(value)); }

private:
    // Reached only through the atomic shared_ptr functions.
    std::shared_ptr<const T> m_value;
};

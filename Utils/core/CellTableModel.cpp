/*
 * Gives each valid cell's index an id mixed from its row and column.
 */
#include "CellTableModel.h"

quintptr CellIndexId(int row, int column)
{
    // splitmix64's finaliser over row and column.
    uint64_t x = (uint64_t(uint32_t(row)) << 32) | uint32_t(column);
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The lowest bit is forced on, so even a mix of 0 gives 1.
    return quintptr(x) | 1;
}

QModelIndex TCellTableModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column, CellIndexId(row, column)) : QModelIndex();
}

#pragma once
// Compact storage of result rows: each row is one record in a chunked arena holding the end
// offset of every column (the top bit marks null) followed by the column bytes as the server
// sent them. Rows changed by a save get a new record; the old one is simply left behind.
//
// RowSource is what a query reads its rows through: a RowStore holding every row read, or a
// listing that holds only the rows' keys and reads the rows themselves as they are asked for
// (DbQuery's keyed reading).
#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace ktn::db {

// A column's value as the server's bytes.
struct RowValue {
    bool null = true;
    QByteArray raw;
};

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int size() const = 0;
    virtual int columns() const = 0;
    virtual void set(int row, const std::vector<RowValue>& values) = 0;
    // A row without a record yet (a row being inserted): every column reads null.
    virtual void insertEmpty(int row) = 0;
    virtual void remove(int row) = 0;
    virtual bool isNull(int row, int col) const = 0;
    // Pointer and length of a column's bytes (length 0 for null); valid until the next call.
    virtual const char* cell(int row, int col, int* length) const = 0;
};

class RowStore final : public RowSource {
public:
    explicit RowStore(int columns, size_t chunk = size_t(1) << 20) : m_columns(columns), m_chunk(chunk) {}

    int size() const override { return int(m_rows.size()); }
    int columns() const override { return m_columns; }

    // data/lengths as the client library hands them for one row.
    void append(char** data, const unsigned long* lengths) {
        size_t total = header();
        for (int c = 0; c < m_columns; ++c)
            total += data[c] ? lengths[c] : 0;
        char* rec = allocate(total);
        auto* ends = reinterpret_cast<uint32_t*>(rec);
        uint32_t pos = uint32_t(header());
        for (int c = 0; c < m_columns; ++c) {
            if (data[c]) {
                std::memcpy(rec + pos, data[c], lengths[c]);
                pos += uint32_t(lengths[c]);
                ends[c] = pos;
            } else {
                ends[c] = pos | kNull;
            }
        }
        m_rows.push_back(rec);
    }

    // values: null flag and bytes per column.
    void set(int row, const std::vector<RowValue>& values) override {
        size_t total = header();
        for (const auto& v : values)
            total += v.null ? 0 : size_t(v.raw.size());
        char* rec = allocate(total);
        auto* ends = reinterpret_cast<uint32_t*>(rec);
        uint32_t pos = uint32_t(header());
        for (int c = 0; c < m_columns; ++c) {
            const auto& v = values[size_t(c)];
            if (v.null) {
                ends[c] = pos | kNull;
            } else {
                std::memcpy(rec + pos, v.raw.constData(), size_t(v.raw.size()));
                pos += uint32_t(v.raw.size());
                ends[c] = pos;
            }
        }
        m_rows[size_t(row)] = rec;
    }

    void insertEmpty(int row) override { m_rows.insert(m_rows.begin() + row, nullptr); }
    void remove(int row) override { m_rows.erase(m_rows.begin() + row); }

    bool isNull(int row, int col) const override {
        const char* rec = m_rows[size_t(row)];
        return !rec || (reinterpret_cast<const uint32_t*>(rec)[col] & kNull);
    }
    // Pointer and length of a column's bytes (length 0 for null).
    const char* cell(int row, int col, int* length) const override {
        const char* rec = m_rows[size_t(row)];
        if (!rec) {
            *length = 0;
            return nullptr;
        }
        const auto* ends = reinterpret_cast<const uint32_t*>(rec);
        uint32_t begin = col == 0 ? uint32_t(header()) : (ends[col - 1] & ~kNull);
        *length = int((ends[col] & ~kNull) - begin);
        return rec + begin;
    }
    size_t bytesAllocated() const { return m_allocated; }

private:
    static constexpr uint32_t kNull = 0x80000000u;

    size_t header() const { return sizeof(uint32_t) * size_t(m_columns); }

    char* allocate(size_t bytes) {
        bytes = (bytes + 3) & ~size_t(3);
        if (m_free < bytes) {
            size_t size = bytes > m_chunk / 4 ? bytes : m_chunk;
            m_chunks.emplace_back(new char[size]);
            m_next = m_chunks.back().get();
            m_free = size;
            m_allocated += size;
        }
        char* p = m_next;
        m_next += bytes;
        m_free -= bytes;
        return p;
    }

    int m_columns;
    size_t m_chunk;
    std::vector<char*> m_rows;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    char* m_next = nullptr;
    size_t m_free = 0;
    size_t m_allocated = 0;
};

} // namespace ktn::db

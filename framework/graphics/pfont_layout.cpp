// Laying texts out for drawing: the draw cache, a text's blocks and the glyphs of those drawn, and a long text laid
// out again from one drawn before that differs from it in a stretch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"

namespace ostrel {

std::vector<std::string> PFont::split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

uint64_t PFont::draw_cache_key(const std::string& text, float text_size, int density) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    const auto mix = [&h](const void* data, size_t count) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < count; i++) {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    };
    const size_t n = text.size();
    mix(&n, sizeof n);
    mix(&text_size, sizeof text_size);
    mix(&density, sizeof density);
    constexpr size_t sample = 32;
    if (n <= 3 * sample) {
        mix(text.data(), n);
    } else {
        mix(text.data(), sample);
        mix(text.data() + n / 2 - sample / 2, sample);
        mix(text.data() + n - sample, sample);
    }
    return h;
}

PFont::DrawCacheEntry* PFont::find_drawn(const std::string& text, int density, uint64_t key) {
    const auto [from, to] = draw_cache_index.equal_range(key);
    for (auto it = from; it != to; ++it) {
        DrawCacheEntry& e = *it->second;
        if (e.density == density && e.text_size == text_size && e.text == text) {
            e.superseded = 0;
            return &e;
        }
    }
    return nullptr;
}

void PFont::forget_drawn(std::list<DrawCacheEntry>::iterator entry) {
    const auto [first, last] = draw_cache_index.equal_range(entry->key);
    for (auto it = first; it != last; ++it) {
        if (it->second == entry) {
            draw_cache_index.erase(it);
            break;
        }
    }
    draw_cache_bytes -= entry->bytes;
    draw_cache.erase(entry);
}

void PFont::clear_draw_cache() {
    draw_cache.clear();
    draw_cache_index.clear();
    draw_cache_bytes = 0;
}

namespace {

using Block = PFont::TextBlock;
using Bounds = PFont::LineBounds;

// Whole lines are gathered into a block up to this many bytes; a longer line goes in pieces.
constexpr size_t BLOCK_BYTES = SHAPING_PIECE;
// A text at least this long may be laid out from one drawn before.
constexpr size_t DERIVED_FROM = 2 * BLOCK_BYTES;
// Texts drawn before that a new long text is held against, the most recent first.
constexpr int DERIVE_CANDIDATES = 8;

// The bounds of glyphs added in their order along a line, and whether their edges never step back.
struct BoundsOf {
    Bounds b{1e30f, 1e30f, -1e30f, -1e30f, true};
    float left = -1e30f, right = -1e30f;
    bool any = false;

    void add(const PFont::PlacedGlyph& p) {
        const float l = p.x, r = p.x + static_cast<float>(p.glyph->width);
        b.ordered = b.ordered && l >= left && r >= right;
        left = l;
        right = r;
        b.x0 = std::min(b.x0, l);
        b.x1 = std::max(b.x1, r);
        b.y0 = std::min(b.y0, p.y);
        b.y1 = std::max(b.y1, p.y + static_cast<float>(p.glyph->rows));
        any = true;
    }
    Bounds get() const { return any ? b : Bounds{}; }
};

Bounds bounds_of(const std::vector<PFont::PlacedGlyph>& placed) {
    BoundsOf b;
    for (const PFont::PlacedGlyph& p : placed) b.add(p);
    return b.get();
}

// Widens `into` to hold b; the first bounds united are taken whole.
void unite(Bounds& into, bool& any, const Bounds& b) {
    if (!any) into = b;
    into.x0 = std::min(into.x0, b.x0);
    into.y0 = std::min(into.y0, b.y0);
    into.x1 = std::max(into.x1, b.x1);
    into.y1 = std::max(into.y1, b.y1);
    any = true;
}

int64_t floor_div_64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

// The end of the line that begins at `start`: its line feed, or the text's end.
size_t end_of_line(const std::string& text, size_t start) {
    const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
    return feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - text.data()) : text.size();
}

size_t common_prefix(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    constexpr size_t step = 4096;
    size_t i = 0;
    while (i + step <= n && std::memcmp(a.data() + i, b.data() + i, step) == 0) i += step;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// At most `limit` bytes.
size_t common_suffix(const std::string& a, const std::string& b, size_t limit) {
    const char* x = a.data() + a.size();
    const char* y = b.data() + b.size();
    constexpr size_t step = 4096;
    size_t i = 0;
    while (i + step <= limit && std::memcmp(x - i - step, y - i - step, step) == 0) i += step;
    while (i < limit && x[-static_cast<ptrdiff_t>(i) - 1] == y[-static_cast<ptrdiff_t>(i) - 1]) ++i;
    return i;
}

// The blocks of a text and, while they are few, their glyphs; from its start, or after the blocks a layout of an
// older text lends it, up to where the rest of the older layout fits again. The text is laid out as drawing splits
// it into lines, or as one run through its line feeds, as textWidth measures it (then without glyphs).
class BlockWriter {
public:
    // The entry's blocks, or its run.
    BlockWriter(const PFont::FontData& data, const PFont::Atlas& atlas, PFont::DrawCacheEntry& entry, bool one_run)
        : data_(data),
          atlas_(atlas),
          text_(entry.text),
          out_(one_run ? entry.run : entry.blocks),
          laid_(one_run ? nullptr : &entry),
          one_run_(one_run) {}

    // Lays the whole text out.
    void write_all() { write_from(0, 0); }

    // Lays the text out from an older layout (`blocks` of the older entry `old`, its glyphs taken when they are
    // its own) whose text has the same first `prefix` bytes and last `suffix`: the older blocks that lie wholly in
    // the first part and shape as before are taken, the text is laid out from there, and at the first block
    // boundary the two share in the last part (with room for HarfBuzz's context) the rest of the older blocks are
    // taken, moved.
    void write_from(const std::vector<Block>& blocks, PFont::DrawCacheEntry& old, size_t prefix, size_t suffix) {
        old_ = &blocks;
        old_laid_ = laid_ != nullptr && &blocks == &old.blocks ? &old : nullptr;
        delta_ = static_cast<ptrdiff_t>(text_.size()) - static_cast<ptrdiff_t>(old.text.size());
        resync_from_ = text_.size() - suffix + SHAPING_MARGIN;
        size_t k = 0;
        for (; k < blocks.size(); ++k) {
            const Block& b = blocks[k];
            if (b.end > prefix) break;
            if (b.piece && b.start + b.shaped + SHAPING_MARGIN > prefix) break;
            // A line that ends with the text goes on in the new one.
            const bool line_ended = !one_run_ && text_[b.end - 1] == '\n';
            const bool last_piece = b.piece && b.start + b.shaped == b.line_start + b.line_length;
            if ((!b.piece || last_piece) && !line_ended) break;
        }
        for (size_t i = 0; i < k; ++i) add(blocks[i], take_laid(i));
        if (k == blocks.size()) {
            write_from(old.text.size(), old.lines);
            return;
        }
        const Block& b = blocks[k];
        if (b.piece && b.start > b.line_start) {
            // Inside a long line: the pieces before keep their place, the line's length may have changed.
            const size_t le = line_end(b.line_start);
            const size_t n = shaped_length(text_.data() + b.line_start, le - b.line_start);
            for (size_t i = out_.size(); i-- > 0 && out_[i].piece && out_[i].line == b.line;) out_[i].line_length = n;
            if (!long_line(b.line_start, le, b.line, b.start - b.line_start, b.pen)) return;
            write_from(le < text_.size() ? le + 1 : le, b.line + 1);
            return;
        }
        write_from(b.start, b.line);
    }

private:
    static constexpr size_t none = static_cast<size_t>(-1);

    const PFont::FontData& data_;
    const PFont::Atlas& atlas_;
    const std::string& text_;
    std::vector<Block>& out_;
    PFont::DrawCacheEntry* laid_;  // where laid glyphs go; null for a run
    const bool one_run_;
    const std::vector<Block>* old_ = nullptr;
    PFont::DrawCacheEntry* old_laid_ = nullptr;
    ptrdiff_t delta_ = 0;
    size_t resync_from_ = none;

    // The end of the line that begins at `start`: its line feed, or the text's end.
    size_t line_end(size_t start) const { return one_run_ ? text_.size() : end_of_line(text_, start); }

    size_t moved(size_t at) const { return static_cast<size_t>(static_cast<ptrdiff_t>(at) + delta_); }

    // The older block that begins where byte `at` of the text stands, in the part both texts end with; else none.
    size_t old_block_at(size_t at) const {
        if (old_ == nullptr || at < resync_from_) return none;
        const size_t before = static_cast<size_t>(static_cast<ptrdiff_t>(at) - delta_);
        const auto found = std::lower_bound(old_->begin(), old_->end(), before,
                                            [](const Block& b, size_t start) { return b.start < start; });
        return found != old_->end() && found->start == before ? static_cast<size_t>(found - old_->begin()) : none;
    }

    std::unique_ptr<PFont::LaidBlock> take_laid(size_t i) {
        if (old_laid_ == nullptr) return nullptr;
        std::unique_ptr<PFont::LaidBlock>& laid = old_laid_->laid[i];
        if (laid) {
            old_laid_->laid_glyphs -= laid->glyphs;
            old_laid_->laid_lines -= laid->lines.size();
        }
        return std::move(laid);
    }

    // Whether glyphs of `count` more may be kept: only as many as a window shows are kept from laying out, the
    // others are placed when drawn.
    bool keeps(size_t count) const { return laid_ != nullptr && laid_->laid_glyphs + count <= PFont::LAID_GLYPHS; }

    void add(const Block& b, std::unique_ptr<PFont::LaidBlock> laid) {
        out_.push_back(b);
        if (laid_ == nullptr) return;
        if (laid && !keeps(laid->glyphs)) laid.reset();
        if (laid) {
            laid_->laid_glyphs += laid->glyphs;
            laid_->laid_lines += laid->lines.size();
        }
        laid_->laid.push_back(std::move(laid));
    }

    // The older blocks from j on, moved to where they now stand: `line` is the line the first begins in, and when
    // it is a piece inside a long line, that line begins at `line_start`, shapes `length` bytes and its pen has
    // moved by `pen_shift`.
    void take_rest(size_t j, size_t line, size_t line_start, size_t length, int64_t pen_shift) {
        const Block& first = (*old_)[j];
        const bool inside = first.piece && first.start > first.line_start;
        const size_t old_line = first.line;
        for (size_t i = j; i < old_->size(); ++i) {
            Block b = (*old_)[i];
            const bool same_line = inside && b.line == old_line;
            b.start = moved(b.start);
            b.end = moved(b.end);
            b.line = b.line - old_line + line;
            std::unique_ptr<PFont::LaidBlock> laid = take_laid(i);
            if (same_line) {
                b.line_start = line_start;
                b.line_length = length;
                b.pen += pen_shift;
                if (pen_shift != 0 && b.glyphs > 0) {
                    // Each glyph is rounded to a whole pixel: moved by a fraction, one may land a pixel further.
                    b.bounds.x0 += static_cast<float>(floor_div_64(pen_shift) - 1);
                    b.bounds.x1 += static_cast<float>(-floor_div_64(-pen_shift) + 1);
                    laid.reset();
                }
            } else if (b.piece) {
                b.line_start = moved(b.line_start);
            }
            add(b, std::move(laid));
        }
    }

    // Whole lines and long lines from the line start `pos`, line `line`, to the end or to where the older layout
    // takes over.
    void write_from(size_t pos, size_t line) {
        while (pos < text_.size()) {
            const size_t j = old_block_at(pos);
            if (j != none && (!(*old_)[j].piece || (*old_)[j].start == (*old_)[j].line_start)) {
                take_rest(j, line, 0, 0, 0);
                return;
            }
            const size_t le = line_end(pos);
            if (one_run_ || le - pos > BLOCK_BYTES) {
                if (!long_line(pos, le, line, 0, 0)) return;
                pos = le < text_.size() ? le + 1 : le;
                ++line;
                continue;
            }
            whole_lines(pos, line);
        }
    }

    // One block of whole lines from `pos`, moving pos and line past it. It ends early where the older layout can
    // take over.
    void whole_lines(size_t& pos, size_t& line) {
        Block b;
        b.start = pos;
        b.line = line;
        auto laid = std::make_unique<PFont::LaidBlock>();
        bool any = false;
        size_t q = pos;
        do {
            const size_t le = line_end(q);
            const size_t next = le < text_.size() ? le + 1 : le;
            if (q != b.start && (le - q > BLOCK_BYTES || next - b.start > BLOCK_BYTES)) break;
            PFont::LaidLine l;
            int64_t pen = 0;
            const char* data = text_.data() + q;
            shape_in_pieces(data_, atlas_.hb_font, data, shaped_length(data, le - q),
                            [&](const hb_glyph_info_t& info, const hb_glyph_position_t& at) {
                                place_glyph(atlas_, info, at, pen, l.placed);
                            });
            l.width = static_cast<float>(pen) / 64.0f;
            l.bounds = bounds_of(l.placed);
            b.widest = std::max(b.widest, l.width);
            b.glyphs += l.placed.size();
            if (!l.placed.empty()) unite(b.bounds, any, l.bounds);
            laid->glyphs += l.placed.size();
            laid->lines.push_back(std::move(l));
            ++line;
            q = next;
        } while (q < text_.size() && old_block_at(q) == none);
        b.end = q;
        add(b, std::move(laid));
        pos = q;
    }

    // The pieces of the line [ls, le), line `line`, from byte `pos` of it where the pen stands at `pen`; false
    // when the older layout took over inside it.
    bool long_line(size_t ls, size_t le, size_t line, size_t pos, int64_t pen) {
        const char* data = text_.data() + ls;
        const size_t n = shaped_length(data, le - ls);
        // A cut where an older piece begins, with as much of the line after it, lets the rest be taken.
        size_t rest = none;
        const auto resumes = [&](size_t cluster) {
            rest = old_block_at(ls + cluster);
            if (rest == none) return false;
            const Block& o = (*old_)[rest];
            return o.piece && o.start > o.line_start && o.line_start + o.line_length - o.start == n - cluster;
        };
        const bool seeking = old_ != nullptr && ls + n > resync_from_;
        do {
            const ShapedPiece piece = shape_piece(data_, atlas_.hb_font, data, n, pos, seeking, resumes);
            Block b;
            b.start = ls + pos;
            b.end = piece.next < n ? ls + piece.next : (le < text_.size() ? le + 1 : le);
            b.line = line;
            b.piece = true;
            b.line_start = ls;
            b.line_length = n;
            b.shaped = piece.length;
            b.taken = piece.taken;
            b.pen = pen;
            std::unique_ptr<PFont::LaidBlock> laid;
            if (keeps(piece.taken)) laid = std::make_unique<PFont::LaidBlock>();
            BoundsOf bounds;
            PFont::LaidLine l;
            PFont::PlacedGlyph p;
            for (size_t i = 0; i < piece.taken; i++) {
                if (!place_glyph(atlas_, piece.infos[i], piece.positions[i], pen, p)) continue;
                bounds.add(p);
                ++b.glyphs;
                if (laid) l.placed.push_back(p);
            }
            b.advance = pen - b.pen;
            b.bounds = bounds.get();
            if (laid) {
                l.width = static_cast<float>(b.advance) / 64.0f;
                l.bounds = b.bounds;
                laid->glyphs = b.glyphs;
                laid->lines.push_back(std::move(l));
            }
            add(b, std::move(laid));
            pos = piece.next;
            if (pos < n && seeking && resumes(pos)) {
                take_rest(rest, line, ls, n, pen - (*old_)[rest].pen);
                return false;
            }
        } while (pos < n);
        return true;
    }
};

}  // namespace

const PFont::DrawCacheEntry* PFont::prepare_draw_cache(const std::string& text, int density) {
    return lay_out(text, density);
}

void PFont::reweigh(DrawCacheEntry& e) {
    const size_t bytes = e.text.size() + e.blocks.size() * (sizeof(TextBlock) + sizeof(std::unique_ptr<LaidBlock>)) +
                         e.run.size() * sizeof(TextBlock) + e.laid_lines * sizeof(LaidLine) +
                         e.laid_glyphs * sizeof(PlacedGlyph);
    draw_cache_bytes = draw_cache_bytes - e.bytes + bytes;
    e.bytes = bytes;
}

PFont::DrawCacheEntry* PFont::lay_out(const std::string& text, int density) {
    Atlas* atlas = atlas_for(density);
    if (atlas == nullptr) return nullptr;
    const uint64_t key = draw_cache_key(text, text_size, density);
    if (!draw_cache.empty()) {
        DrawCacheEntry& last = draw_cache.front();
        if (last.key == key && last.density == density && last.text_size == text_size && last.text == text) {
            last.superseded = 0;
            return &last;
        }
    }
    const auto [from, to] = draw_cache_index.equal_range(key);
    for (auto it = from; it != to; ++it) {
        if (it->second->density == density && it->second->text_size == text_size && it->second->text == text) {
            draw_cache.splice(draw_cache.begin(), draw_cache, it->second);
            draw_cache.front().superseded = 0;
            return &draw_cache.front();
        }
    }
    // A long text edited is laid out again around the edit, from the text it was.
    DrawCacheEntry* source = nullptr;
    size_t prefix = 0, suffix = 0;
    if (text.size() >= DERIVED_FROM) {
        int held = 0;
        for (auto it = draw_cache.begin(); it != draw_cache.end() && held < DERIVE_CANDIDATES; ++it) {
            if (it->text.size() < DERIVED_FROM || it->density != density || it->text_size != text_size) continue;
            ++held;
            const size_t p = common_prefix(it->text, text);
            const size_t s = common_suffix(it->text, text, std::min(it->text.size(), text.size()) - p);
            if (p + s > prefix + suffix) {
                source = &*it;
                prefix = p;
                suffix = s;
            }
            // A key typed or a stretch pasted: none can do much better.
            if (text.size() - (prefix + suffix) < BLOCK_BYTES) break;
        }
        if (2 * (prefix + suffix) < text.size()) source = nullptr;
    }
    if (source != nullptr) {
        // A text laid out from another was most likely typed into: the one before the last key goes now, unless it
        // was drawn or measured again since (the same text shown twice).
        ++draw_cache_derived;
        for (auto it = draw_cache.begin(); it != draw_cache.end();) {
            const auto here = it++;
            if (here->superseded != 0 && here->superseded + 1 < draw_cache_derived && &*here != source)
                forget_drawn(here);
        }
        source->superseded = draw_cache_derived;
    }
    draw_cache.emplace_front();
    DrawCacheEntry& next = draw_cache.front();
    next.text = text;
    next.text_size = text_size;
    next.density = density;
    next.key = key;
    BlockWriter writer(*font_data, *atlas, next, false);
    if (source != nullptr) {
        writer.write_from(source->blocks, *source, prefix, suffix);
    } else {
        writer.write_all();
    }
    const size_t feeds = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    next.lines = feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
    bool any = false;
    for (size_t i = 0; i < next.blocks.size(); ++i) {
        const TextBlock& b = next.blocks[i];
        if (!b.piece) {
            next.widest = std::max(next.widest, b.widest);
        } else if (i + 1 == next.blocks.size() || next.blocks[i + 1].line != b.line) {
            next.widest = std::max(next.widest, static_cast<float>(b.pen + b.advance) / 64.0f);
        }
        if (b.glyphs > 0) unite(next.all, any, b.bounds);
    }
    // A text of one line is measured as it is drawn; one of several as one run, from the run of the text it was.
    if (next.lines == 1 && feeds == 0) {
        next.text_width = next.widest;
    } else if (source != nullptr && (!source->run.empty() || source->text.find('\n') == std::string::npos)) {
        BlockWriter run(*font_data, *atlas, next, true);
        run.write_from(source->run.empty() ? source->blocks : source->run, *source, prefix, suffix);
        next.text_width = run_width(next);
    }
    if (source != nullptr) reweigh(*source);
    reweigh(next);
    draw_cache_index.emplace(key, draw_cache.begin());
    // The least recently drawn go first; the text just drawn always stays.
    while (draw_cache.size() > 1 && (draw_cache.size() > DRAW_CACHE_SIZE ||
                                     draw_cache_bytes - draw_cache.front().bytes > draw_cache_byte_budget)) {
        forget_drawn(std::prev(draw_cache.end()));
    }
    return &draw_cache.front();
}

float PFont::measure_run(DrawCacheEntry& e) {
    Atlas* atlas = atlas_for(e.density);
    if (atlas == nullptr) return 0.0f;
    e.run.clear();
    BlockWriter(*font_data, *atlas, e, true).write_all();
    reweigh(e);
    return run_width(e);
}

float PFont::run_width(const DrawCacheEntry& e) {
    return e.run.empty() ? 0.0f : static_cast<float>(e.run.back().pen + e.run.back().advance) / 64.0f;
}

const PFont::LaidBlock& PFont::laid_block(DrawCacheEntry& e, size_t index) {
    std::unique_ptr<LaidBlock>& laid = e.laid[index];
    if (!laid) {
        const Atlas& atlas = *font_data->atlases.at(e.density);
        FT_Activate_Size(atlas.size_object);
        const TextBlock& b = e.blocks[index];
        laid = std::make_unique<LaidBlock>();
        if (b.piece) {
            LaidLine l;
            const char* line = e.text.data() + b.line_start;
            shape_range(*font_data, atlas.hb_font, line, b.line_length, b.start - b.line_start, b.shaped);
            unsigned int count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(font_data->buffer, &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(font_data->buffer, &count);
            int64_t pen = b.pen;
            l.origin = floor_div_64(b.pen);
            for (size_t i = 0; i < b.taken && i < count; i++)
                place_glyph(atlas, infos[i], positions[i], pen, l.placed, l.origin);
            l.width = static_cast<float>(pen - b.pen) / 64.0f;
            l.bounds = bounds_of(l.placed);
            laid->glyphs = l.placed.size();
            laid->lines.push_back(std::move(l));
        } else {
            for (size_t q = b.start; q < b.end;) {
                const size_t le = std::min(end_of_line(e.text, q), b.end);
                LaidLine l;
                int64_t pen = 0;
                const char* data = e.text.data() + q;
                shape_in_pieces(*font_data, atlas.hb_font, data, shaped_length(data, le - q),
                                [&](const hb_glyph_info_t& info, const hb_glyph_position_t& at) {
                                    place_glyph(atlas, info, at, pen, l.placed);
                                });
                l.width = static_cast<float>(pen) / 64.0f;
                l.bounds = bounds_of(l.placed);
                laid->glyphs += l.placed.size();
                laid->lines.push_back(std::move(l));
                q = le + 1;
            }
        }
        e.laid_glyphs += laid->glyphs;
        e.laid_lines += laid->lines.size();
        reweigh(e);
    }
    laid->drawn = e.draws;
    return *laid;
}

void PFont::trim_laid(DrawCacheEntry& e) {
    if (e.laid_glyphs <= LAID_GLYPHS) return;
    for (int pass = 0; pass < 2 && e.laid_glyphs > LAID_GLYPHS; ++pass) {
        for (std::unique_ptr<LaidBlock>& laid : e.laid) {
            if (!laid || (pass == 0 && laid->drawn == e.draws)) continue;
            e.laid_glyphs -= laid->glyphs;
            e.laid_lines -= laid->lines.size();
            laid.reset();
        }
    }
    reweigh(e);
}

}  // namespace ostrel

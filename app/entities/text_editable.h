// A line of text edited in place (room name, comment, speech text, the editing commands' entry
// lines), with its editing flag, cursor and character filter.
#pragma once

#include <cstdint>
#include <string>

class KelvaneTextEditable {
public:
    std::string text;
    bool editing = false;
    // May lag behind a shortened text; clamped wherever it is used.
    uint64_t cursor = 0;

    virtual ~KelvaneTextEditable() = default;
    // Printable ASCII, 32 to 126.
    virtual bool accepts_char(uint32_t code) const;
    // Called once when an edit finishes.
    virtual void text_changed() {}

    // Inserts an accepted character at the cursor and moves the cursor past it.
    void insert_char(uint32_t code);
    // Removes the character before the cursor.
    void delete_char();
    // One step left (negative) or right (positive) within the text.
    void move_cursor(int direction);
    // The cursor limited to the text.
    size_t clamped_cursor() const;
};

// A typed numeric expression: digits, space and "*+-./".
class KelvaneExpressionText : public KelvaneTextEditable {
public:
    bool accepts_char(uint32_t code) const override;
};

#pragma once
// Kit-private translation between GLFW keys and the key codes the handlers
// receive. Printable keys follow the US layout when no character event names
// them (releases, Control and Alt combinations, injected test input).

#include "ofAppRunner.h"

#include <GLFW/glfw3.h>

namespace ofKitDetail {

// Codes without a GLFW key of their own are carried on keys from this base up.
constexpr int kSyntheticKeyBase = 0x10000;

struct PrintableKey {
    int key;
    char plain;
    char shifted;
};

// Printable keys other than letters, US layout.
inline constexpr PrintableKey kPrintableKeys[] = {
    {GLFW_KEY_SPACE, ' ', ' '},        {GLFW_KEY_APOSTROPHE, '\'', '"'}, {GLFW_KEY_COMMA, ',', '<'},
    {GLFW_KEY_MINUS, '-', '_'},        {GLFW_KEY_PERIOD, '.', '>'},      {GLFW_KEY_SLASH, '/', '?'},
    {GLFW_KEY_0, '0', ')'},            {GLFW_KEY_1, '1', '!'},           {GLFW_KEY_2, '2', '@'},
    {GLFW_KEY_3, '3', '#'},            {GLFW_KEY_4, '4', '$'},           {GLFW_KEY_5, '5', '%'},
    {GLFW_KEY_6, '6', '^'},            {GLFW_KEY_7, '7', '&'},           {GLFW_KEY_8, '8', '*'},
    {GLFW_KEY_9, '9', '('},            {GLFW_KEY_SEMICOLON, ';', ':'},   {GLFW_KEY_EQUAL, '=', '+'},
    {GLFW_KEY_LEFT_BRACKET, '[', '{'}, {GLFW_KEY_BACKSLASH, '\\', '|'},  {GLFW_KEY_RIGHT_BRACKET, ']', '}'},
    {GLFW_KEY_GRAVE_ACCENT, '`', '~'}, {GLFW_KEY_KP_0, '0', '0'},        {GLFW_KEY_KP_1, '1', '1'},
    {GLFW_KEY_KP_2, '2', '2'},         {GLFW_KEY_KP_3, '3', '3'},        {GLFW_KEY_KP_4, '4', '4'},
    {GLFW_KEY_KP_5, '5', '5'},         {GLFW_KEY_KP_6, '6', '6'},        {GLFW_KEY_KP_7, '7', '7'},
    {GLFW_KEY_KP_8, '8', '8'},         {GLFW_KEY_KP_9, '9', '9'},        {GLFW_KEY_KP_DECIMAL, '.', '.'},
    {GLFW_KEY_KP_DIVIDE, '/', '/'},    {GLFW_KEY_KP_MULTIPLY, '*', '*'}, {GLFW_KEY_KP_SUBTRACT, '-', '-'},
    {GLFW_KEY_KP_ADD, '+', '+'},       {GLFW_KEY_KP_EQUAL, '=', '='},
};

struct SpecialKey {
    int key;
    int code;
};

// Keys that give a fixed code and no character.
inline constexpr SpecialKey kSpecialKeys[] = {
    {GLFW_KEY_ESCAPE, OF_KEY_ESC},     {GLFW_KEY_ENTER, OF_KEY_RETURN}, {GLFW_KEY_KP_ENTER, OF_KEY_RETURN},
    {GLFW_KEY_TAB, OF_KEY_TAB},        {GLFW_KEY_BACKSPACE, OF_KEY_BACKSPACE},
    {GLFW_KEY_DELETE, OF_KEY_DEL},     {GLFW_KEY_LEFT, OF_KEY_LEFT},    {GLFW_KEY_UP, OF_KEY_UP},
    {GLFW_KEY_RIGHT, OF_KEY_RIGHT},    {GLFW_KEY_DOWN, OF_KEY_DOWN},
};

inline bool isLetterKey(int key) { return key >= GLFW_KEY_A && key <= GLFW_KEY_Z; }

inline bool isModifierKey(int key) { return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER; }

inline int specialKeyCode(int key) {
    for (const auto& s : kSpecialKeys)
        if (s.key == key) return s.code;
    return 0;
}

// The character a key types with or without Shift; 0 when it types none.
inline int printableChar(int key, bool shift) {
    if (isLetterKey(key)) return (shift ? 'A' : 'a') + (key - GLFW_KEY_A);
    if (key >= kSyntheticKeyBase) return key - kSyntheticKeyBase;
    for (const auto& p : kPrintableKeys)
        if (p.key == key) return shift ? p.shifted : p.plain;
    return 0;
}

// The code the handlers receive for a key with these modifiers: fixed codes
// first, Control+letter as its control code, otherwise the typed character.
inline int keyCodeFor(int key, int mods) {
    if (int special = specialKeyCode(key)) return special;
    if (isLetterKey(key) && (mods & GLFW_MOD_CONTROL)) return key - GLFW_KEY_A + 1;
    return printableChar(key, (mods & GLFW_MOD_SHIFT) != 0);
}

// A key code seen the other way round: the key that types it and the
// modifiers it needs (used to inject test input as the keyboard would).
struct KeyStroke {
    int key;
    int requiredMods;
};

inline KeyStroke keyStrokeFor(int code) {
    for (const auto& s : kSpecialKeys)
        if (s.code == code) return {s.key, 0};
    if (code >= 1 && code <= 26) return {GLFW_KEY_A + code - 1, GLFW_MOD_CONTROL};
    if (code >= 'a' && code <= 'z') return {GLFW_KEY_A + code - 'a', 0};
    if (code >= 'A' && code <= 'Z') return {GLFW_KEY_A + code - 'A', GLFW_MOD_SHIFT};
    for (const auto& p : kPrintableKeys) {
        if (p.key >= GLFW_KEY_KP_0) break;
        if (p.plain == code) return {p.key, 0};
        if (p.shifted == code) return {p.key, GLFW_MOD_SHIFT};
    }
    return {kSyntheticKeyBase + code, 0};
}

}  // namespace ofKitDetail

#include "text/ui/text_key_events.h"

#include <iterator>
#include <utility>

#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"

static_assert(int(kKeyShift) == int(kEventShift) && int(kKeyWordModifier) == int(kEventControl) &&
                  int(kKeyLineModifier) == int(kEventAlt),
              "the handler's modifier bits are the input layer's");
static_assert(int(kVkReturn) == int(VK_RETURN) && int(kVkShift) == int(VK_SHIFT) && int(kVkMenu) == int(VK_MENU));

namespace {

// The characters of the punctuation keys, plain and with shift (a US layout).
struct LayoutKey {
    uint16_t virtualKey;
    char16_t plain, shifted;
};
constexpr LayoutKey kLayoutKeys[] = {
    {VK_SPACE, u' ', u' '},       {kVkMinus, u'-', u'_'},     {kVkEquals, u'=', u'+'},
    {kVkOpenBracket, u'[', u'{'}, {kVkCloseBracket, u']', u'}'}, {kVkBackslash, u'\\', u'|'},
    {kVkSemicolon, u';', u':'},   {kVkQuote, u'\'', u'"'},    {kVkComma, u',', u'<'},
    {kVkPeriod, u'.', u'>'},      {kVkSlash, u'/', u'?'},     {kVkGrave, u'`', u'~'},
};
constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";

// The keys whose character depends on the modifiers: the dashes on the hyphen key with
// Alt (an en dash, with shift an em dash) and the no-break space on Control with space.
uint16_t modifiedCharacter(uint16_t virtualKey, uint8_t modifiers, uint16_t character) {
    if (virtualKey == kVkMinus && (modifiers & kKeyLineModifier)) return (modifiers & kKeyShift) ? 8212 : 8211;
    if (virtualKey == VK_SPACE && (modifiers & kKeyWordModifier)) return 160;
    return character;
}

uint8_t modifiersNow() { return EventModifierByte(); }

// The character a key types, 0 for a key without one.
uint16_t characterOfKey(uint16_t vk, uint8_t modifiers) {
    const bool shift = modifiers & kKeyShift;
    uint16_t c = 0;
    if (vk >= 'A' && vk <= 'Z') c = shift ? vk : uint16_t(vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9') c = shift ? kShiftedDigits[vk - '0'] : vk;
    else
        for (const LayoutKey& k : kLayoutKeys)
            if (k.virtualKey == vk) c = shift ? k.shifted : k.plain;
    return c ? modifiedCharacter(vk, modifiers, c) : 0;
}

bool isControlKey(uint16_t vk) { return vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE; }


// The keys whose key-down the platform follows with a character message of its own.
bool platformTranslates(uint32_t message, uint16_t vk) {
    return message == WM_KEYDOWN && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE ||
                                     isControlKey(vk));
}

// The key pressed for a character that comes on its own.
uint16_t virtualKeyOfCharacter(uint16_t c) {
    if (c >= 'a' && c <= 'z') return uint16_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || isControlKey(c)) return c;
    return 0;
}

// The event of a key message; every key-down is turned into its character here.
bool keyEventOf(const QueuedMessage& m, TextKeyEvent* out) {
    TextKeyEvent e;
    // A key taken from the queue while another is handled keeps the modifiers of its own
    // stroke.
    e.modifiers = m.held ? ModifierByteOf(*m.held) : modifiersNow();
    const uint16_t repeat = uint16_t(m.lParam & 0xFFFF);
    e.repeat = repeat ? repeat : 1;
    if (m.message == WM_CHAR) {
        e.kind = kKeyEventCharacter;
        e.virtualKey = virtualKeyOfCharacter(uint16_t(m.wParam));
        e.character = modifiedCharacter(e.virtualKey, e.modifiers, uint16_t(m.wParam));
        e.keyCode = (e.character < 32 || e.character == 127) ? e.character : 0;
    } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        const uint16_t vk = uint16_t(m.wParam);
        e.virtualKey = vk;
        e.recordFlags = uint32_t(m.lParam) & kKeyRecordKeypad;
        if (isControlKey(vk)) {
            e.kind = kKeyEventCharacter;
            e.character = e.keyCode = vk;
        } else if (const uint16_t c = characterOfKey(vk, e.modifiers)) {
            e.kind = kKeyEventCharacter;
            e.character = c;
        } else {
            e.kind = m.message == WM_SYSKEYDOWN ? kKeyEventSystemKeyDown : kKeyEventKeyDown;
            e.character = vk;
        }
    } else {
        return false;
    }
    if (out) *out = std::move(e);
    return true;
}

}  // namespace

bool keyEventOfMessage(const QueuedMessage& m, TextKeyEvent* out) {
    if (platformTranslates(m.message, uint16_t(m.wParam))) return false;
    return keyEventOf(m, out);
}

namespace {

// The key events waiting in the message queue.
class MessageQueueKeys final : public TextKeyQueue {
public:
    bool nextKeyEvent(TextKeyEvent* out, bool remove) override {
        QueuedMessage m;
        while (PeekMessageA(&m, 0, WM_KEYDOWN, WM_SYSKEYUP, PM_NOREMOVE)) {
            if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
                PeekMessageA(&m, 0, WM_KEYDOWN, WM_SYSKEYUP, PM_REMOVE);
                continue;
            }
            if (!keyEventOf(m, out)) return false;
            if (remove) PeekMessageA(&m, 0, WM_KEYDOWN, WM_SYSKEYUP, PM_REMOVE);
            return true;
        }
        return false;
    }
};

MessageQueueKeys gMessageQueueKeys;

}  // namespace

void installTextKeyQueue() { setTextKeyQueue(&gMessageQueueKeys); }

#pragma once
// A client conversation with a DDE server (service and topic), as a link
// to an outside program uses it: request an item's text and be told when
// it changes. This system has no DDE: no conversation is made unless a
// maker is installed (tests install one).
#include <QString>
#include <functional>
#include <memory>

class TDdeConversation {
public:
    virtual ~TDdeConversation() = default;
    // Connects to the server; false when none answers.
    virtual bool Open(const QString& service, const QString& topic) = 0;
    // The item's current text; empty when the server has none.
    virtual QString Request(const QString& item) = 0;
    // Starts and ends the server's change notices of an item.
    virtual bool Advise(const QString& item) = 0;
    virtual void Unadvise(const QString& item) = 0;
    // A change notice: the item and its new text (main thread).
    std::function<void(const QString& item, const QString& text)> OnItemChange;
};

// Makes a conversation; empty: this system has no DDE client.
using TDdeConversationMaker = std::function<std::unique_ptr<TDdeConversation>()>;
// Seam. Empty: no DDE: choosing MixW says so and starts no link.
TDdeConversationMaker& DdeConversationMaker();
bool DdeAvailable();

#pragma once
// A JSON value as read from an answer: an object (members in their order, repeated names kept),
// an array, a string, a number (its characters exactly as written), true, false or null.
// ToString gives the compact form: no blank and no line end anywhere, and inside strings only the
// double quote is escaped; backslashes, control and non-ASCII characters are written as they are.
//
// The value is stored flat, in reading order, and shares the text it was read from (Qt's implicit
// sharing) instead of copying its strings; only strings that held escapes are kept decoded on
// their own. A value inside it (a member, an element) is a view of the same storage, so taking
// one copies nothing, however large.

#include "lookup/json/EscapedText.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace nifcheck {

class JsonValue {
public:
    enum class Kind : quint8 { Object, Array, String, Number, True, False, Null };

    Kind kind() const { return nodeAt(root_).kind(); }

    // The compact form.
    QString ToString() const;

    // Feeds the compact form to `sink` in order, piece by piece: a callable taking either one
    // QChar or a QStringView run that holds no double quote.
    template <typename Sink> void writeCompact(Sink&& sink) const;

    // A member's value as forEachMember hands it over: its kind and, for a string or a number,
    // its text (a string decoded, a number as written); the empty text for the other kinds.
    struct MemberValue {
        Kind kind;
        QStringView text;
    };

    // Calls visit(name, value) for every member of every object in this value, at any depth, in
    // the order of the text: a member comes before the members inside its value. `name` is the
    // decoded name, `value` a MemberValue.
    template <typename Visit> void forEachMember(Visit&& visit) const
    {
        visitMembers(root_, visit);
    }

    // Whether a string, a number, true or false stands anywhere in this value, this value itself
    // included; member names do not count.
    bool holdsData() const { return holdsData(root_); }

    // The value of the first member called `name` (exact, with case); nullptr when this is not an
    // object or has no such member. A view: it keeps the whole storage that this value is part of.
    std::unique_ptr<JsonValue> member(QStringView name) const;
    // The value of this object's only member or this array's only element, as a view; nullptr for
    // any other value.
    std::unique_ptr<JsonValue> soleItem() const;

    // The memory of the storage that this value is part of: the text read, the decoded strings
    // and the nodes.
    qsizetype storageBytes() const;

    // A string's characters (decoded) or a number's as written; empty for any other kind.
    QStringView scalarText() const;
    // The value as standard JSON without blanks: strings escape the double quote, the
    // backslash and the control characters, so any JSON reader reads back the same value.
    QString toJson() const;
    // Feeds that form to `sink` in order, piece by piece: a callable taking either one QChar or
    // a QStringView run.
    template <typename Sink> void writeJson(Sink&& sink) const;
    // Feeds `text` to `sink` escaped as within a string of that form, without the double quotes
    // around it. The runs between escapes go out whole: most text needs none.
    template <typename Sink> static void writeEscaped(QStringView text, Sink&& sink);

private:
    friend class JsonReader;

    // One value in reading order: a container is followed by its contents (an object's by name,
    // value, name, value ...), so the values inside a container are the nodes right after it.
    class Node {
    public:
        static constexpr quint32 MaxCount = (1u << 27) - 1;

        static Node container(Kind kind) { return Node(kind, false, false, 0, 1); }
        static Node plainText(Kind kind, quint32 start, quint32 length)
        {
            return Node(kind, false, false, start, length);
        }
        static Node decodedText(Kind kind, bool hasQuote, quint32 start, quint32 length)
        {
            return Node(kind, true, hasQuote, start, length);
        }
        static Node literal(Kind kind) { return Node(kind, false, false, 0, 0); }

        Kind kind() const { return Kind(kind_); }
        bool isContainer() const { return kind() == Kind::Object || kind() == Kind::Array; }
        // Nodes from this one to the end of its contents, itself included.
        quint32 extent() const { return isContainer() ? count_ : 1; }
        void setExtent(quint32 extent) { count_ = extent; }
        // Strings and numbers: where their characters are.
        bool decoded() const { return decoded_; }
        bool hasQuote() const { return hasQuote_; }
        quint32 start() const { return start_; }
        quint32 length() const { return count_; }

    private:
        Node(Kind kind, bool decoded, bool hasQuote, quint32 start, quint32 count)
            : start_(start), kind_(quint32(kind)), decoded_(decoded), hasQuote_(hasQuote),
              count_(count)
        {
        }

        quint32 start_;
        quint32 kind_ : 3;
        quint32 decoded_ : 1;  // the text is in decodedTexts_, not in source_
        quint32 hasQuote_ : 1; // the text holds a double quote; only a decoded one can
        quint32 count_ : 27;   // strings, numbers: length of the text; containers: extent
    };

    // What a value read and every view of it share.
    struct Storage {
        QString source;
        QString decodedTexts;
        std::vector<Node> nodes;
    };

    JsonValue(std::shared_ptr<const Storage> storage, std::size_t root);

    // The node of the first member called `name`'s value; none when not an object or absent.
    std::optional<std::size_t> memberAt(QStringView name) const;
    // The value at node `at`, as a view.
    std::unique_ptr<JsonValue> viewOf(std::size_t at) const;

    const Node& nodeAt(std::size_t at) const { return storage_->nodes[at]; }
    QStringView text(const Node& node) const
    {
        const QString& store = node.decoded() ? storage_->decodedTexts : storage_->source;
        return QStringView(store).sliced(node.start(), node.length());
    }

    // The written forms: the compact one of ToString, the standard JSON of toJson. They differ in
    // how strings are escaped.
    enum class Form { Compact, Standard };

    template <Form form, typename Sink> std::size_t writeValue(std::size_t at, Sink& sink) const;
    template <typename Visit> std::size_t visitMembers(std::size_t at, Visit& visit) const;
    bool holdsData(std::size_t at) const;
    template <Form form, typename Sink> void writeString(const Node& node, Sink& sink) const;

    std::shared_ptr<const Storage> storage_;
    std::size_t root_; // the node of this value
};

template <typename Sink> void JsonValue::writeCompact(Sink&& sink) const
{
    writeValue<Form::Compact>(root_, sink);
}

template <typename Sink> void JsonValue::writeJson(Sink&& sink) const
{
    writeValue<Form::Standard>(root_, sink);
}

template <typename Sink> void JsonValue::writeEscaped(QStringView text, Sink&& sink)
{
    writeEscapedText(
        text,
        [](char16_t unit) {
            // Control characters (C0, DEL, C1) are escaped: a terminal reading the text runs none;
            // so are the separators and bidirectional controls, which cut or reorder lines.
            if (unit >= 0x20 && unit != u'"' && unit != u'\\' && (unit < 0x7F || unit > 0x9F) &&
                !isLayoutControl(unit))
                return QString();
            if (unit == u'"')
                return QStringLiteral("\\\"");
            if (QString escape = backslashEscape(unit); !escape.isEmpty())
                return escape;
            return QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
        },
        sink);
}

// The value at node `at` in `form`; returns the index of the node after it. The recursion is as
// deep as the nesting, which the reader bounds.
template <JsonValue::Form form, typename Sink>
std::size_t JsonValue::writeValue(std::size_t at, Sink& sink) const
{
    const Node& node = nodeAt(at);
    const std::size_t end = at + node.extent();
    switch (node.kind()) {
    case Kind::Object:
        sink(QChar(u'{'));
        for (std::size_t member = at + 1; member != end;) {
            if (member != at + 1)
                sink(QChar(u','));
            writeString<form>(nodeAt(member), sink);
            sink(QChar(u':'));
            member = writeValue<form>(member + 1, sink);
        }
        sink(QChar(u'}'));
        break;
    case Kind::Array:
        sink(QChar(u'['));
        for (std::size_t element = at + 1; element != end;) {
            if (element != at + 1)
                sink(QChar(u','));
            element = writeValue<form>(element, sink);
        }
        sink(QChar(u']'));
        break;
    case Kind::String:
        writeString<form>(node, sink);
        break;
    case Kind::Number:
        sink(text(node));
        break;
    case Kind::True:
        sink(QStringView(u"true"));
        break;
    case Kind::False:
        sink(QStringView(u"false"));
        break;
    case Kind::Null:
        sink(QStringView(u"null"));
        break;
    }
    return end;
}

// Visits the members inside the value at node `at`; returns the index of the node after it. As
// deep as the nesting, which the reader bounds.
template <typename Visit> std::size_t JsonValue::visitMembers(std::size_t at, Visit& visit) const
{
    const Node& node = nodeAt(at);
    const std::size_t end = at + node.extent();
    if (node.kind() == Kind::Object) {
        for (std::size_t member = at + 1; member != end;) {
            const Node& value = nodeAt(member + 1);
            const bool hasText = value.kind() == Kind::String || value.kind() == Kind::Number;
            visit(text(nodeAt(member)),
                  MemberValue{value.kind(), hasText ? text(value) : QStringView()});
            member = visitMembers(member + 1, visit);
        }
    } else if (node.kind() == Kind::Array) {
        for (std::size_t element = at + 1; element != end;)
            element = visitMembers(element, visit);
    }
    return end;
}

// A string between double quotes: in the compact form each double quote inside written as
// backslash, double quote; in standard JSON escaped by writeEscaped.
template <JsonValue::Form form, typename Sink>
void JsonValue::writeString(const Node& node, Sink& sink) const
{
    const QStringView text = this->text(node);
    sink(QChar(u'"'));
    if constexpr (form == Form::Standard) {
        writeEscaped(text, sink);
        sink(QChar(u'"'));
        return;
    }
    const QChar* run = text.begin();
    if (node.hasQuote()) {
        for (const QChar* c = run; c != text.end(); ++c) {
            if (*c == u'"') {
                sink(QStringView(run, c));
                sink(QChar(u'\\'));
                sink(QChar(u'"'));
                run = c + 1;
            }
        }
    }
    sink(QStringView(run, text.end()));
    sink(QChar(u'"'));
}

} // namespace nifcheck

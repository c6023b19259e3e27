#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace Volga {

// The table engine's small query language: filter expressions (field
// comparisons joined by AND), a SELECT statement taken apart into its lists,
// and LIKE masks.

enum TVolgaTokenType {
    vttUnknown, vttIdent, vttQuoted, vttComma, vttPoint, vttReserved, vttNumber, vttAster, vttAOper,
    vttLOper, vttCOper, vttLBracket, vttRBracket, vttNull, vttCount, vttSum, vttMax, vttMin, vttAvg,
    vttGroup, vttTrue, vttFalse, vttAsterGroup
};

enum TVolgaClause { vcNone, vcEqual, vcGreat, vcLess, vcGreatEqual, vcLessEqual, vcNotEqual, vcLike, vcLeftEqual };

enum TVolgaJoinType { vjInner, vjLeft, vjRight, vjFull };

// A compiled LIKE mask: "%" and "*" any run, "?" and "_" one character,
// everything else itself without regard to case.
class TVolgaMask {
public:
    explicit TVolgaMask(const QString& maskValue);  // throws EVolgaError on more than 30 runs
    bool Matches(const QString& text) const;       // the whole text must match
    int Size() const { return int(FMask.size()); }

private:
    struct TEntry {
        bool RunBefore = false;
        bool Single = false;
        QChar Ch;  // upper-cased; 0 in the last entry (end of text)
    };
    std::vector<TEntry> FMask;
};

struct TVolgaToken {
    QByteArray Token;
    TVolgaTokenType TokenType = vttUnknown;
};

// One comparison of a filter or WHERE part.
struct TVolgaCField {
    QByteArray Alias, Name, Alias2, Name2;
    TVolgaTokenType TokenType = vttUnknown, TokenType2 = vttUnknown;
    TVolgaClause Clause = vcNone;
    QString CompText;                   // the constant, filled by the data set
    std::unique_ptr<TVolgaMask> Maska;  // the compiled LIKE mask
};

struct TVolgaQSource {
    QByteArray Origin, Alias;
};

struct TVolgaQJoin {
    QByteArray Alias, Name, Alias2, Name2;
    TVolgaJoinType JoinType = vjInner;
};

struct TVolgaQColumn {
    QByteArray Alias, Name, AsName, Expr;
    TVolgaTokenType TokenType = vttUnknown;
};

using TVolgaCFieldList = std::vector<std::unique_ptr<TVolgaCField>>;

class TVolgaParser {
public:
    void Clear();
    // Fills TokenList from 8-bit text; throws EVolgaError on a lexical error.
    void ParseText(const QByteArray& stxt);
    // Reads comparisons from token `start` into filtFields: 0 at the end of
    // the tokens, or the index of the token after GROUP at "GROUP BY".
    int PrepareFilterExpr(TVolgaCFieldList& filtFields, int start);
    // Takes a SELECT statement apart; true when it says DISTINCT.
    bool PrepareSQLText(const QByteArray& text);

    std::vector<TVolgaToken> TokenList;
    std::vector<TVolgaQSource> SourceList;
    std::vector<TVolgaQColumn> ColumnList;
    std::vector<TVolgaQJoin> JoinList;
    TVolgaCFieldList WhereList;
    int StartToken = 0;

private:
    bool Is(int i, TVolgaTokenType type) const;
    bool IsWord(int i, const char* word) const;
};

}  // namespace Volga

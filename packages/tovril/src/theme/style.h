/*
 * Holds the design values of a style as one plain struct, generated from a single macro list that
 * gives each token's type, name and default. The list is expanded twice: once to declare the
 * members, and once to build a visitor that hands out each member's name and pointer. Equality and
 * hashing go through that visitor, so a new row reaches both without further edits. Two small
 * helpers build the text roles and shadows used in the list. Radius tokens stay enum steps until
 * TovrilRadii::forToken turns them into corners based on a theme's md radius.
 */
#pragma once

#include "packages/tovril/src/theme/text_role.h"
#include "packages/tovril/src/utils/box_shadow.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovril {

// Radius steps in increasing order; each names the radius of the same name in TovrilRadii.
enum class TovrilRadiusToken { none, sm, md, lg, xl };

// Surface fills a token can name; the theme variant resolves them against its scheme.
enum class TovrilSurfaceFill { none, background, muted, muted50, input20, input30, input50, input90 };

using OptionalNumber = std::optional<double>;

namespace tokens {
// Builds a text role for a row of the token list. Only the size is required: role(14) leaves
// weight and line height empty, role(14, FontWeight::w500) fills in the weight, and role(16,
// FontWeight::w500, 1.375) sets all three. Since the arguments are positional, a line height
// without a weight needs an explicit std::nullopt in second place; a bare number there would not
// convert to a FontWeight.
[[nodiscard]] inline TovrilTextRole role(double size, std::optional<FontWeight> weight = std::nullopt,
    std::optional<double> lineHeight = std::nullopt)
{
    // The fields are named, so the call does not depend on their position, but C++ still requires
    // them in the order TovrilTextRole declares them. Any other field of the role keeps its own
    // default. An empty optional is passed on as empty, not replaced by a fallback size or weight
    // here.
    return TovrilTextRole { .size = size, .weight = weight, .lineHeight = lineHeight };
}
// Builds one shadow from flat numbers so that a list row stays readable. The two offsets come
// first, then blur, then spread: shadow(0x1A000000, 0, 4, 6, -1) has the offset (0, 4), blur 6 and
// spread -1. A negative spread is a normal input, used by both the popover and the dialog shadows,
// so it must not be clamped to zero.
[[nodiscard]] inline BoxShadow shadow(std::uint32_t color, double dx, double dy, double blur, double spread)
{
    // The values are matched by position, with dx and dy packed into one Offset. Blur and spread
    // are both doubles, so swapping them would still compile and would quietly change every shadow
    // in the token list that has different values for the two.
    return BoxShadow { Color(color), Offset { dx, dy }, blur, spread };
}
} // namespace tokens

// The 124 style tokens in field order, each with its value in the "quilla" style. Most carry no
// look of this kit; they are kept so that tokens compare and hash as a whole.
#define TOVRIL_STYLE_TOKENS(F)                                                                               \
    F(QString, name, QStringLiteral("quilla"))                                                               \
    F(TovrilRadiusToken, radiusToken2, TovrilRadiusToken::lg)                                                \
    F(TovrilRadiusToken, radiusToken3, TovrilRadiusToken::xl)                                                \
    F(TovrilRadiusToken, radiusToken4, TovrilRadiusToken::xl)                                                \
    F(TovrilRadiusToken, radiusToken5, TovrilRadiusToken::lg)                                                \
    F(TovrilRadiusToken, radiusToken6, TovrilRadiusToken::md)                                                \
    F(TovrilRadiusToken, radiusToken7, TovrilRadiusToken::xl)                                                \
    F(TovrilRadiusToken, radiusToken8, TovrilRadiusToken::lg)                                                \
    F(TovrilRadiusToken, radiusToken9, TovrilRadiusToken::lg)                                                \
    F(TovrilRadiusToken, radiusToken10, TovrilRadiusToken::lg)                                               \
    F(TovrilRadiusToken, radiusToken11, TovrilRadiusToken::md)                                               \
    F(double, spacingStep, 4.0)                                                                              \
    F(double, surfaceBorderAlpha, 0.1)                                                                       \
    F(OptionalNumber, optional14, std::nullopt)                                                              \
    F(double, surfaceBorderAlphaDark, 0.1)                                                                   \
    F(OptionalNumber, optional16, std::nullopt)                                                              \
    F(OptionalNumber, optional17, std::nullopt)                                                              \
    F(OptionalNumber, optional18, std::nullopt)                                                              \
    F(OptionalNumber, optional19, std::nullopt)                                                              \
    F(double, ringWidth, 3.0)                                                                                \
    F(double, ringAlpha, 0.5)                                                                                \
    F(TovrilTextRole, titleRole, tokens::role(16, FontWeight::w500, 1.375))                                  \
    F(TovrilTextRole, labelRole, tokens::role(14, FontWeight::w500))                                         \
    F(TovrilTextRole, bodyRole, tokens::role(14))                                                            \
    F(TovrilTextRole, badgeRole, tokens::role(12, FontWeight::w500))                                         \
    F(TovrilTextRole, captionRole, tokens::role(12, FontWeight::w500))                                       \
    F(TovrilTextRole, descriptionRole, tokens::role(14))                                                     \
    F(ShadowList, controlShadows, constShadows({}))                                                          \
    F(ShadowList, popoverShadows,                                                                            \
        constShadows({ tokens::shadow(0x1A000000, 0, 4, 6, -1), tokens::shadow(0x1A000000, 0, 2, 4, -2) }))  \
    F(ShadowList, cardShadows, constShadows({}))                                                             \
    F(ShadowList, dialogShadows,                                                                             \
        constShadows(                                                                                        \
            { tokens::shadow(0x1A000000, 0, 10, 15, -3), tokens::shadow(0x1A000000, 0, 4, 6, -4) }))         \
    F(TovrilSurfaceFill, outlineButtonFill, TovrilSurfaceFill::background)                                   \
    F(TovrilSurfaceFill, outlineButtonFillDark, TovrilSurfaceFill::input30)                                  \
    F(TovrilSurfaceFill, outlineButtonHoverFill, TovrilSurfaceFill::muted)                                   \
    F(TovrilSurfaceFill, outlineButtonHoverFillDark, TovrilSurfaceFill::input50)                             \
    F(bool, flag36, true)                                                                                    \
    F(bool, flag37, false)                                                                                   \
    F(bool, flag38, false)                                                                                   \
    F(ShadowList, shadows39, constShadows({}))                                                               \
    F(double, buttonHeight, 32.0)                                                                            \
    F(double, buttonHeightSm, 28.0)                                                                          \
    F(double, buttonHeightLg, 36.0)                                                                          \
    F(double, buttonPaddingX, 10.0)                                                                          \
    F(double, buttonPaddingXSm, 10.0)                                                                        \
    F(double, buttonPaddingXLg, 10.0)                                                                        \
    F(double, buttonGap, 6.0)                                                                                \
    F(double, buttonIconSize, 16.0)                                                                          \
    F(double, buttonIconSizeSm, 14.0)                                                                        \
    F(double, buttonIconSizeLg, 16.0)                                                                        \
    F(double, iconButtonSize, 32.0)                                                                          \
    F(double, iconButtonSizeSm, 28.0)                                                                        \
    F(double, iconButtonSizeLg, 36.0)                                                                        \
    F(double, iconButtonIconSize, 16.0)                                                                      \
    F(double, iconButtonIconSizeSm, 16.0)                                                                    \
    F(double, iconButtonIconSizeLg, 16.0)                                                                    \
    F(double, inputMinHeight, 32.0)                                                                          \
    F(double, inputPaddingX, 10.0)                                                                           \
    F(double, inputPaddingY, 4.0)                                                                            \
    F(double, selectPaddingX, 10.0)                                                                          \
    F(double, metric60, 10.0)                                                                                \
    F(bool, flag61, false)                                                                                   \
    F(TovrilSurfaceFill, fieldFill, TovrilSurfaceFill::none)                                                 \
    F(TovrilSurfaceFill, fieldFillDark, TovrilSurfaceFill::input30)                                          \
    F(bool, flag64, false)                                                                                   \
    F(OptionalNumber, metric65, 10.0)                                                                        \
    F(OptionalNumber, metric66, 4.0)                                                                         \
    F(OptionalNumber, menuMinWidth, 128.0)                                                                   \
    F(OptionalNumber, metric68, 6.0)                                                                         \
    F(OptionalNumber, metric69, 4.0)                                                                         \
    F(OptionalNumber, metric70, 32.0)                                                                        \
    F(OptionalNumber, metric71, 28.0)                                                                        \
    F(OptionalNumber, metric72, 48.0)                                                                        \
    F(OptionalNumber, metric73, 8.0)                                                                         \
    F(OptionalNumber, metric74, 8.0)                                                                         \
    F(OptionalNumber, metric75, 32.0)                                                                        \
    F(OptionalNumber, metric76, 3.0)                                                                         \
    F(OptionalNumber, metric77, 28.0)                                                                        \
    F(TovrilRadiusToken, radiusToken78, TovrilRadiusToken::md)                                               \
    F(OptionalNumber, metric79, 8.0)                                                                         \
    F(OptionalNumber, metric80, 24.0)                                                                        \
    F(OptionalNumber, metric81, 4.0)                                                                         \
    F(OptionalNumber, metric82, 4.0)                                                                         \
    F(OptionalNumber, metric83, 32.0)                                                                        \
    F(TovrilSurfaceFill, fill84, TovrilSurfaceFill::input30)                                                 \
    F(TovrilSurfaceFill, fill85, TovrilSurfaceFill::input30)                                                 \
    F(OptionalNumber, alpha86, 0.3)                                                                          \
    F(bool, flag87, false)                                                                                   \
    F(TovrilSurfaceFill, uncheckedFill, TovrilSurfaceFill::none)                                             \
    F(TovrilSurfaceFill, uncheckedFillDark, TovrilSurfaceFill::input30)                                      \
    F(bool, flag90, false)                                                                                   \
    F(bool, flag91, false)                                                                                   \
    F(OptionalNumber, checkboxSize, 16.0)                                                                    \
    F(OptionalNumber, radioSize, 16.0)                                                                       \
    F(OptionalNumber, switchWidth, 32.0)                                                                     \
    F(OptionalNumber, switchHeight, 18.4)                                                                    \
    F(OptionalNumber, switchThumbSize, 16.0)                                                                 \
    F(OptionalNumber, metric97, 4.0)                                                                         \
    F(OptionalNumber, metric98, 12.0)                                                                        \
    F(TovrilSurfaceFill, fill99, TovrilSurfaceFill::muted)                                                   \
    F(bool, flag100, false)                                                                                  \
    F(OptionalNumber, metric101, 16.0)                                                                       \
    F(OptionalNumber, metric102, 4.0)                                                                        \
    F(OptionalNumber, metric103, 16.0)                                                                       \
    F(OptionalNumber, metric104, 8.0)                                                                        \
    F(OptionalNumber, metric105, 10.0)                                                                       \
    F(OptionalNumber, metric106, 3.0)                                                                        \
    F(TovrilRadiusToken, tabsListRadius, TovrilRadiusToken::lg)                                              \
    F(TovrilRadiusToken, tabsTriggerRadius, TovrilRadiusToken::md)                                           \
    F(ShadowList, tabsTriggerShadows, constShadows({ tokens::shadow(0x0D000000, 0, 1, 2, 0) }))              \
    F(OptionalNumber, metric110, 6.0)                                                                        \
    F(OptionalNumber, metric111, 2.0)                                                                        \
    F(OptionalNumber, metric112, 10.0)                                                                       \
    F(TovrilRadiusToken, radiusToken113, TovrilRadiusToken::lg)                                              \
    F(OptionalNumber, metric114, 10.0)                                                                       \
    F(OptionalNumber, metric115, 8.0)                                                                        \
    F(OptionalNumber, metric116, 2.0)                                                                        \
    F(OptionalNumber, metric117, 8.0)                                                                        \
    F(OptionalNumber, metric118, 16.0)                                                                       \
    F(OptionalNumber, metric119, 2.0)                                                                        \
    F(bool, flag120, false)                                                                                  \
    F(OptionalNumber, metric121, 8.0)                                                                        \
    F(OptionalNumber, metric122, 20.0)                                                                       \
    F(OptionalNumber, metric123, 4.0)                                                                        \
    F(OptionalNumber, metric124, 4.0)

// One named set of design values. Members default to the "quilla" style, the only one the
// system uses; quilla() hands out one shared instance. Unlike component records, two token sets
// compare their shadow lists by contents.
struct TovrilStyleTokens {
// Turns a row into a member with a default initializer: F(double, ringWidth, 3.0) becomes "double
// ringWidth = 3.0;". The third parameter is the default expression. The preprocessor splits
// arguments at commas that are not inside parentheses, and braces do not protect them. Defaults
// that contain commas therefore have to sit inside a call, as constShadows({ ... }) and
// tokens::role(...) do; a bare braced list would break into too many arguments.
#define TOVRIL_STYLE_TOKEN_DECLARE(Type, name, quilla) Type name = quilla;
    // Row order becomes declaration order, which is also the order of construction, of the visitor
    // and of designated initializers. The number in names such as metric60 or flag61 is the row's
    // position in the list, so a row put in the middle would leave the later numbers out of step,
    // while one added at the end does not. The fieldCount constant below is a written number, not
    // one computed from the list, and has to be changed by hand along with the rows.
    TOVRIL_STYLE_TOKENS(TOVRIL_STYLE_TOKEN_DECLARE)
#undef TOVRIL_STYLE_TOKEN_DECLARE

    static constexpr int fieldCount = 124;

    // Returns a reference to one constant object that is created on first use and lives until the
    // program ends, so holding the reference is fine in normal running. For a variation, copy the
    // object and change the copy's members. Comparing the shared object with itself is cheap,
    // because operator== checks the addresses before it looks at a field.
    [[nodiscard]] static const TovrilStyleTokens& quilla();

    // Calls visit(name, member) once per row, in list order. The second argument is a pointer to
    // member, not a value, so no object is needed and one walk can read two sets side by side, as
    // operator== does with a.*member and b.*member. Its type changes from row to row, so the
    // visitor must be generic, for example a lambda taking auto. Return values are ignored and
    // there is no early exit; a visitor that is done has to remember that itself.
    template <class Visit> static void forEachField(Visit&& visit)
    {
// The # operator turns the token's name into a string, so the ringWidth row becomes
// visit("ringWidth", &TovrilStyleTokens::ringWidth). The type and default arguments are dropped,
// since the pointer already carries the member's type. The closing semicolon belongs to the macro
// because the list puts nothing between its rows.
#define TOVRIL_STYLE_TOKEN_VISIT(Type, name, quilla) visit(#name, &TovrilStyleTokens::name);
        // The visitor is called again for each row as a plain lvalue and is not forwarded, so
        // state it captures by reference, such as the running seed in hash(), builds up across the
        // whole walk.
        TOVRIL_STYLE_TOKENS(TOVRIL_STYLE_TOKEN_VISIT)
#undef TOVRIL_STYLE_TOKEN_VISIT
    }

    // Two sets are equal only if every listed field is, the name included, so a copy that differs
    // in nothing but its name is unequal. Numbers are compared exactly, without a tolerance: a
    // copy whose buttonGap is 8 instead of 6 differs, and so does one with a tiny rounding error.
    // It is written out rather than defaulted because a defaulted version would apply plain == to
    // the shadow lists instead of comparing their contents.
    friend bool operator==(const TovrilStyleTokens& a, const TovrilStyleTokens& b);
    // Covers the same fields as operator== and treats shadow lists by contents too; the two must
    // stay in step, or equal sets could hash differently. The result is worked out afresh on each
    // call and not stored, so changing a member can change the hash, and a set used as a key in a
    // hash container must not be modified while it is there.
    [[nodiscard]] std::size_t hash() const;
    // "TovrilStyleTokens(quilla)".
    [[nodiscard]] QString toString() const;
};

} // namespace tovril

// The question plate's state and decisions: the page shown, the answers given so far, the typed texts, the
// rows and keys to draw, the status line, the draft to keep and when to send. It lives as long as its prompt
// is shown (`QuestionBarStates` keeps it across the panel's rebuilds); the view only draws it and forwards
// clicks and typing.
#pragma once

#include "Vidav/PromptBars/PromptCards.h"
#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class QuestionBarState {
public:
    /// One answer row: an option (numbered from 1) or the Other row (number -1).
    struct OptionRow {
        int number = 0;
        std::string label; ///< the option's text; empty for the Other row, whose label is the view's word
        std::string description;
        /// Chosen (single select) or ticked (multi-select).
        bool isOn = false;
        bool operator==(const OptionRow&) const = default;
    };

    enum class KeyAction { back, returnToCodex, deny, dismiss, confirm, submit };
    struct Key {
        KeyAction action = KeyAction::dismiss;
        std::string labelKey;
        bool primary = false;
        bool enabled = true;
        bool operator==(const Key&) const = default;
    };

    explicit QuestionBarState(QuestionCardModel card);

    /// New inputs for the same prompt (a delivery starting, answers becoming possible): the state stays.
    void updateCard(QuestionCardModel card);
    const QuestionCardModel& card() const { return card_; }

    /// Puts the card's draft back; runs once, when the plate is first shown.
    void restoreDraft();

    // What the view draws.
    /// The page's question; absent in the single-question form.
    const AskUserQuestionItem* currentItem() const;
    int page() const { return page_; }
    /// "2/3" on a paged ask of two or more pages; empty otherwise.
    std::string pageCounter() const;
    /// "1/3" when two or more questions queue; empty otherwise.
    std::string queueCounter() const;
    const std::string& questionText() const;
    std::string header() const;
    bool isMultiSelect() const;
    /// Whether the answer boxes mask what is typed.
    bool isSecret() const;
    /// Answers may be given now.
    bool gateOpen() const { return card_.answerEnabled && !card_.isSubmitting; }
    std::vector<OptionRow> rows() const;
    /// There are no options: the answer box stands in their place.
    bool showsAnswerBox() const { return options().empty(); }
    bool showsOtherBox() const { return !options().empty() && showOtherInput_; }
    const std::string& text() const { return textInput_; }
    const std::string& otherText() const { return otherText_; }
    std::vector<Key> keys() const;
    /// The localisation key of the delivery status line; empty for none. Only a Codex question has the line.
    std::string statusKey() const;
    /// The draft as kept for the prompt: never secret text, nor a secret page's answer.
    PromptDraft currentDraft() const;

    // What the person does.
    void chooseOption(int index);
    void toggleOption(int index);
    void chooseOther();
    void setText(std::string text);
    void setOtherText(std::string text);
    /// Return in the answer box, or its SUBMIT key.
    void submitText();
    /// Return in the Other box, or SUBMIT while it is open.
    void submitOther();
    void confirm();
    void back();
    void press(KeyAction action);
    void setFocus(bool answerBoxFocused, bool otherBoxFocused);

private:
    const std::vector<std::string>& options() const;
    const std::vector<std::string>& descriptions() const;
    void advanceWithAnswer(const std::string& answer);
    void resetQuestionState();
    void reportDraft();

    QuestionCardModel card_;
    int page_ = 0;
    std::map<int, std::string> answersByIndex_;
    std::optional<int> selectedIndex_;
    std::set<int> selectedIndices_;
    bool showOtherInput_ = false;
    std::string textInput_;
    std::string otherText_;
    bool focused_ = false;
    bool restored_ = false;
};

constexpr std::array<EnumName<QuestionBarState::KeyAction>, 6> enumNames(QuestionBarState::KeyAction) {
    using Action = QuestionBarState::KeyAction;
    return {{{Action::back, "back"},
             {Action::returnToCodex, "returnToCodex"},
             {Action::deny, "deny"},
             {Action::dismiss, "dismiss"},
             {Action::confirm, "confirm"},
             {Action::submit, "submit"}}};
}

/// The question plate's state for the prompt shown, shared by every build of the panel's view so a screen
/// change keeps the page and the answers given. A new prompt starts from nothing.
class QuestionBarStates {
public:
    /// The state for the card's prompt, updated with the card; a fresh one for another prompt.
    std::shared_ptr<QuestionBarState> stateFor(const QuestionCardModel& card);
    void clear() { current_.reset(); }

private:
    std::shared_ptr<QuestionBarState> current_;
};

} // namespace vidav

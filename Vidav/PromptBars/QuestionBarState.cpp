#include "Vidav/PromptBars/QuestionBarState.h"

#include <charconv>

namespace vidav {

namespace {

const std::vector<std::string>& noTexts() {
    static const std::vector<std::string> none;
    return none;
}

std::string counter(int position, std::size_t total) {
    return std::to_string(position) + "/" + std::to_string(total);
}

std::optional<int> decimalKey(const std::string& key) {
    int value = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (error != std::errc{} || end != key.data() + key.size() || key.empty())
        return std::nullopt;
    return value;
}

} // namespace

QuestionBarState::QuestionBarState(QuestionCardModel card) : card_(std::move(card)) {}

void QuestionBarState::updateCard(QuestionCardModel card) {
    card_ = std::move(card);
}

const AskUserQuestionItem* QuestionBarState::currentItem() const {
    if (page_ < 0 || static_cast<std::size_t>(page_) >= card_.allQuestions.size())
        return nullptr;
    return &card_.allQuestions[static_cast<std::size_t>(page_)];
}

std::string QuestionBarState::pageCounter() const {
    if (currentItem() == nullptr || card_.allQuestions.size() < 2)
        return {};
    return counter(page_ + 1, card_.allQuestions.size());
}

std::string QuestionBarState::queueCounter() const {
    return card_.queueTotal >= 2 ? counter(card_.queuePosition, static_cast<std::size_t>(card_.queueTotal))
                                 : std::string();
}

const std::string& QuestionBarState::questionText() const {
    const AskUserQuestionItem* item = currentItem();
    return item != nullptr ? item->payload.question : card_.question.question;
}

std::string QuestionBarState::header() const {
    const AskUserQuestionItem* item = currentItem();
    return (item != nullptr ? item->payload.header : card_.question.header).value_or("");
}

bool QuestionBarState::isMultiSelect() const {
    const AskUserQuestionItem* item = currentItem();
    return item != nullptr && item->multiSelect;
}

bool QuestionBarState::isSecret() const {
    const AskUserQuestionItem* item = currentItem();
    // A secret hook question on the single-question form is masked too: it would otherwise be typed in clear
    // and kept in the draft.
    return item != nullptr ? item->payload.isSecret : card_.question.isSecret;
}

const std::vector<std::string>& QuestionBarState::options() const {
    const AskUserQuestionItem* item = currentItem();
    const auto& options = item != nullptr ? item->payload.options : card_.question.options;
    return options ? *options : noTexts();
}

const std::vector<std::string>& QuestionBarState::descriptions() const {
    const AskUserQuestionItem* item = currentItem();
    const auto& descriptions = item != nullptr ? item->payload.descriptions : card_.question.descriptions;
    return descriptions ? *descriptions : noTexts();
}

std::vector<QuestionBarState::OptionRow> QuestionBarState::rows() const {
    std::vector<OptionRow> rows;
    const auto& options = this->options();
    const auto& descriptions = this->descriptions();
    const bool multi = isMultiSelect();
    for (std::size_t index = 0; index < options.size(); ++index) {
        const int position = static_cast<int>(index);
        rows.push_back({position + 1, options[index], index < descriptions.size() ? descriptions[index] : "",
                        multi ? selectedIndices_.contains(position) : selectedIndex_ == position});
    }
    if (const AskUserQuestionItem* item = currentItem();
        item != nullptr && item->allowsOther && !options.empty())
        rows.push_back({-1, {}, {}, showOtherInput_});
    return rows;
}

std::vector<QuestionBarState::Key> QuestionBarState::keys() const {
    std::vector<Key> keys;
    const bool open = gateOpen();
    const bool paged = currentItem() != nullptr;
    if (paged && page_ >= 1)
        keys.push_back({KeyAction::back, "back", false, open});
    if (card_.returnToCodex)
        keys.push_back({KeyAction::returnToCodex, "codex_cli_answers_return", false, true});
    else
        keys.push_back({KeyAction::deny, "deny", false, true});
    keys.push_back({KeyAction::dismiss, "dismiss", false, true});
    if (paged && isMultiSelect())
        keys.push_back({KeyAction::confirm, "confirm", true, open});
    else if (paged && (options().empty() || showOtherInput_))
        keys.push_back({KeyAction::submit, "submit", true, open});
    else if (!paged && options().empty())
        keys.push_back({KeyAction::submit, "submit", true, open});
    return keys;
}

std::string QuestionBarState::statusKey() const {
    if (!card_.returnToCodex)
        return {};
    if (card_.isSubmitting)
        return "codex_cli_answers_waiting";
    if (card_.deliveryUncertain)
        return "codex_cli_answers_delivery_unknown";
    if (!card_.answerEnabled)
        return card_.answerInChatGPT ? "codex_question_answer_hint_chatgpt" : "codex_question_answer_hint";
    if (card_.backgroundNote)
        return "codex_question_background_note";
    return {};
}

PromptDraft QuestionBarState::currentDraft() const {
    PromptDraft draft;
    if (!isSecret())
        draft.text = !textInput_.empty() ? textInput_ : otherText_;
    for (const auto& [index, answer] : answersByIndex_) {
        const bool secretPage = index >= 0 && static_cast<std::size_t>(index) < card_.allQuestions.size() &&
                                card_.allQuestions[static_cast<std::size_t>(index)].payload.isSecret;
        if (!secretPage)
            draft.answers[std::to_string(index)] = answer;
    }
    draft.questionIndex = page_;
    return draft;
}

void QuestionBarState::restoreDraft() {
    if (restored_)
        return;
    restored_ = true;
    const PromptDraft& draft = card_.initialDraft;
    if (draft.questionIndex > 0 && static_cast<std::size_t>(draft.questionIndex) < card_.allQuestions.size())
        page_ = static_cast<int>(draft.questionIndex);
    for (const auto& [key, answer] : draft.answers)
        if (const auto index = decimalKey(key))
            answersByIndex_[*index] = answer;
    const AskUserQuestionItem* item = currentItem();
    if (card_.returnToCodex && !options().empty()) {
        otherText_ = draft.text;
        if (item != nullptr && !item->multiSelect) {
            const auto answer = draft.answers.find(std::to_string(page_));
            if (answer != draft.answers.end()) {
                const auto& options = this->options();
                for (std::size_t index = 0; index < options.size(); ++index)
                    if (options[index] == answer->second) {
                        selectedIndex_ = static_cast<int>(index);
                        showOtherInput_ = false;
                        return;
                    }
            }
        }
        showOtherInput_ = item != nullptr && item->allowsOther && !draft.text.empty();
        return;
    }
    if (draft.text.empty() || isSecret())
        return;
    if (!options().empty()) {
        otherText_ = draft.text;
        showOtherInput_ = true;
    } else {
        textInput_ = draft.text;
    }
}

void QuestionBarState::reportDraft() {
    if (card_.onDraftChanged)
        card_.onDraftChanged(currentDraft());
}

void QuestionBarState::resetQuestionState() {
    selectedIndex_.reset();
    selectedIndices_.clear();
    showOtherInput_ = false;
    otherText_.clear();
    textInput_.clear();
}

void QuestionBarState::advanceWithAnswer(const std::string& answer) {
    if (currentItem() == nullptr || !gateOpen())
        return;
    answersByIndex_[page_] = answer;
    const int count = static_cast<int>(card_.allQuestions.size());
    if (page_ + 1 < count) {
        ++page_;
        resetQuestionState();
        reportDraft();
        return;
    }
    // Answers are paired with the questions by position: a page left without one (after a restored draft)
    // would shift every later answer onto the wrong question. Show that page instead of sending.
    for (int index = 0; index < count; ++index)
        if (!answersByIndex_.contains(index)) {
            page_ = index;
            resetQuestionState();
            reportDraft();
            return;
        }
    if (card_.returnToCodex)
        reportDraft();
    StatusDriverAnswerPairs pairs;
    for (int index = 0; index < count; ++index)
        pairs.push_back({card_.allQuestions[static_cast<std::size_t>(index)].payload.question,
                         answersByIndex_.at(index)});
    if (card_.onAnswerMulti)
        card_.onAnswerMulti(pairs);
}

void QuestionBarState::chooseOption(int index) {
    const auto& options = this->options();
    if (!gateOpen() || index < 0 || static_cast<std::size_t>(index) >= options.size())
        return;
    const std::string answer = options[static_cast<std::size_t>(index)];
    if (currentItem() == nullptr) {
        selectedIndex_ = index;
        if (card_.onAnswer)
            card_.onAnswer(answer);
        return;
    }
    if (isMultiSelect()) {
        toggleOption(index);
        return;
    }
    selectedIndex_ = index;
    showOtherInput_ = false;
    advanceWithAnswer(answer);
}

void QuestionBarState::toggleOption(int index) {
    if (!gateOpen() || !isMultiSelect() || index < 0 || static_cast<std::size_t>(index) >= options().size())
        return;
    if (!selectedIndices_.erase(index))
        selectedIndices_.insert(index);
}

void QuestionBarState::chooseOther() {
    const AskUserQuestionItem* item = currentItem();
    if (!gateOpen() || item == nullptr || !item->allowsOther)
        return;
    if (item->multiSelect) {
        showOtherInput_ = !showOtherInput_;
        if (!showOtherInput_ && !otherText_.empty()) {
            otherText_.clear();
            reportDraft();
        }
        return;
    }
    showOtherInput_ = true;
    selectedIndex_.reset();
}

void QuestionBarState::setText(std::string text) {
    if (text == textInput_)
        return;
    textInput_ = std::move(text);
    reportDraft();
}

void QuestionBarState::setOtherText(std::string text) {
    if (text == otherText_)
        return;
    otherText_ = std::move(text);
    reportDraft();
}

void QuestionBarState::submitText() {
    if (textInput_.empty())
        return;
    if (currentItem() == nullptr) {
        if (gateOpen() && card_.onAnswer)
            card_.onAnswer(textInput_);
        return;
    }
    advanceWithAnswer(std::string(textInput_));
}

void QuestionBarState::submitOther() {
    if (otherText_.empty() || isMultiSelect())
        return;
    advanceWithAnswer(std::string(otherText_));
}

void QuestionBarState::confirm() {
    if (currentItem() == nullptr || !isMultiSelect())
        return;
    std::vector<std::string> parts;
    const auto& options = this->options();
    for (const int index : selectedIndices_)
        if (index >= 0 && static_cast<std::size_t>(index) < options.size())
            parts.push_back(options[static_cast<std::size_t>(index)]);
    if (showOtherInput_ && !otherText_.empty())
        parts.push_back(otherText_);
    if (parts.empty())
        return;
    std::string answer;
    for (const std::string& part : parts) {
        if (!answer.empty())
            answer.append(", ");
        answer.append(part);
    }
    advanceWithAnswer(answer);
}

void QuestionBarState::back() {
    if (!gateOpen() || currentItem() == nullptr || page_ <= 0)
        return;
    --page_;
    resetQuestionState();
    reportDraft();
}

void QuestionBarState::press(KeyAction action) {
    switch (action) {
    case KeyAction::back:
        back();
        break;
    case KeyAction::returnToCodex:
    case KeyAction::deny:
        if (card_.onSkip)
            card_.onSkip();
        break;
    case KeyAction::dismiss:
        if (card_.onDismiss)
            card_.onDismiss();
        break;
    case KeyAction::confirm:
        confirm();
        break;
    case KeyAction::submit:
        if (showOtherInput_ && !options().empty())
            submitOther();
        else
            submitText();
        break;
    }
}

void QuestionBarState::setFocus(bool answerBoxFocused, bool otherBoxFocused) {
    const bool focused = answerBoxFocused || otherBoxFocused;
    if (focused == focused_)
        return;
    focused_ = focused;
    if (card_.onFocusChanged)
        card_.onFocusChanged(focused);
}

std::shared_ptr<QuestionBarState> QuestionBarStates::stateFor(const QuestionCardModel& card) {
    const std::string id = card.isPreview ? std::string() : card.promptId;
    if (current_ && current_->card().promptId == id && current_->card().isPreview == card.isPreview) {
        current_->updateCard(card);
        return current_;
    }
    current_ = std::make_shared<QuestionBarState>(card);
    return current_;
}

} // namespace vidav

#include "Vidav/SettingsUI/SettingsSearch.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

namespace vidav::SettingsSearch {
namespace {

using enum SettingsPage;

std::string_view trimmedQuery(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

const std::vector<std::string>* keysOf(const PageKeys& table, SettingsPage page) {
    for (const auto& [each, keys] : table)
        if (each == page)
            return &keys;
    return nullptr;
}

} // namespace

const PageKeys& rowKeys() {
    static const PageKeys table{
        {general,
         {"language", "launch_at_login", "allow_horizontal_drag", "avoid_menu_bar_icons", "display"}},
        {mascots,
         {"preview_status", "mascot_speed", "creature_collection", "rodar_rotation_title",
          "creature_assignment_mode", "creature_idle", "creature_advanced_title"}},
        {appearance,
         {"pill_density_section", "pill_density_clean", "pill_density_detailed", "max_visible_sessions",
          "collapsed_width_scale", "notch_height_mode", "custom_notch_height", "show_model_tag",
          "show_time_tag", "show_subagents_box", "show_sub_dots_under", "show_stage_niche",
          "content_font_size", "ai_reply_lines", "show_developer_details"}},
        {behavior,
         {"hide_in_fullscreen",
          "hide_when_no_session",
          "collapse_on_mouse_leave",
          "dismiss_on_outside_click",
          "auto_collapse_after_session_jump",
          "haptic_on_hover",
          "haptic_intensity",
          "session_cleanup",
          "custom_cleanup_duration",
          "pending_decay",
          "rotation_interval",
          "conversation_well_section",
          "conversation_well_enabled",
          "conversation_well_askrows",
          "conversation_well_height",
          "conversation_well_hover",
          "conversation_well_dwell",
          "hidden_sessions_section",
          "headless_runs_section",
          "headless_runs_show",
          "returning_sessions_section",
          "returning_sessions_window"}},
        {focus,
         {"filter_row", "show_chip_pending", "show_chip_idle", "show_chip_done", "show_chip_parked",
          "focus_lens", "chip_working", "chip_pending", "chip_parked", "archive_section",
          "archive_retention"}},
        {notifications,
         {"reveal_section", "smart_suppress", "auto_open_on_question", "completion_notification",
          "reminder_include", "quiet_hours", "reminder_section", "reminder_delay", "quiet_scenes_section",
          "quiet_while_focus", "quiet_while_screen_locked", "quiet_while_screen_shared"}},
        {sound,
         {"enable_sound", "volume", "session_start", "task_complete", "round_complete", "task_error",
          "approval_needed", "task_confirmation", "boot_sound", "boot_sound_choice"}},
        {shortcuts,
         {"shortcuts_enabled", "shortcut_togglePanel", "shortcut_approve", "shortcut_approveAlways",
          "shortcut_deny", "shortcut_skipQuestion", "shortcut_jumpToTerminal",
          "shortcut_jumpToNextNeedsYou"}},
        {virare,
         {"virare_master", "claudechat_master", "virare_card_title", "virare_follow_appearance",
          "virare_show_model_tag", "virare_show_time_tag", "virare_chime_title", "virare_follow_sound",
          "virare_ask_chime", "virare_creature_title", "virare_creature_policy",
          "claudechat_creature_policy"}},
        {claudechat, {"claudechat_master", "claudechat_creature_title", "claudechat_creature_policy"}},
        {agents,
         {"cli_status", "custom_clis_title", "management", "plugin_session_mode", "tool_history_limit",
          "auto_approve_tools", "claude_config_dir_title", "excluded_hook_cwd_title", "webhook_title",
          "virare", "creature_advanced_title", "codex_cli_answers_title", "codex_cli_answers_check"}},
        {usage,
         {"show_usage_stats", "show_account_tag", "usage_bridge_enabled", "usage_group_claude",
          "usage_five_hours", "usage_today"}},
        {remote,
         {"remote_hosts", "add_remote_host", "remote_name", "remote_host", "remote_user", "remote_port",
          "remote_identity", "remote_auto_connect"}},
        {labs, {"labs_updates_section", "labs_beta_updates"}},
        {about,
         {"about", "acknowledgments", "export_diagnostics", "check_for_updates", "about_updates_section",
          "about_auto_check", "about_release_notes", "about_share_usage_stats", "about_help_section",
          "about_join_community", "about_github", "about_send_feedback", "about_report_bug", "about_quit"}},
    };
    return table;
}

const PageKeys& conditionalRowKeys() {
    static const PageKeys table{
        {about, {"about_support", "about_website", "about_creator", "about_creator_name", "about_whats_new"}},
        {usage, {"usage_group_codex"}},
    };
    return table;
}

std::optional<bool> isRendered(std::string_view key, const SettingsWindowController& controller) {
    // The About page shows these rows only for a configured link or a what's-new entry of this version; this
    // build configures no links and carries no entries.
    if (key == "about_support" || key == "about_website" || key == "about_creator" ||
        key == "about_creator_name" || key == "about_whats_new")
        return false;
    if (key == "usage_group_codex")
        return appPublishedCodexMeter(controller);
    return std::nullopt;
}

bool appPublishedCodexMeter(const SettingsWindowController& controller) {
    if (controller.appState() == nullptr || !controller.accountMeters())
        return false;
    return std::ranges::any_of(controller.accountMeters()(), [](const AccountMeter& meter) {
        return meter.provider == MeterProvider::codex;
    });
}

std::vector<std::string> searchableRowKeys(SettingsPage page, const SettingsWindowController& controller) {
    std::vector<std::string> keys;
    if (const auto* listed = keysOf(rowKeys(), page))
        keys = *listed;
    if (const auto* conditional = keysOf(conditionalRowKeys(), page))
        for (const auto& key : *conditional)
            if (isRendered(key, controller).value_or(false))
                keys.push_back(key);
    return keys;
}

std::vector<std::string> installedAgentNames() {
    std::vector<std::string> names;
    for (const auto& cli : ConfigInstaller::builtInCLIs())
        names.push_back(cli.name);
    for (const auto& cli : ConfigInstaller::customCLIs(SettingsStore::defaults()))
        names.push_back(cli.name);
    return names;
}

std::set<SettingsPage> pages(std::string_view query, const Lookup& lookup, const Rows& rows,
                             const AgentNames& agentNames) {
    const std::string_view trimmed = trimmedQuery(query);
    const auto& all = SettingsPages::allCases();
    if (trimmed.empty())
        return {all.begin(), all.end()};
    const std::string needle = folded(trimmed);
    const auto contains = [&needle](std::string_view text) {
        return folded(text).find(needle) != std::string::npos;
    };
    std::set<SettingsPage> found;
    for (const SettingsPage page : all) {
        bool matches = contains(lookup(SettingsPages::titleKey(page)));
        if (!matches && rows)
            for (const auto& key : rows(page))
                if ((matches = contains(lookup(key))))
                    break;
        if (!matches && page == agents && agentNames)
            for (const auto& name : agentNames())
                if ((matches = contains(name)))
                    break;
        if (matches)
            found.insert(page);
    }
    return found;
}

std::vector<SidebarGroup> visibleGroups(const std::set<SettingsPage>& matching) {
    std::vector<SidebarGroup> groups;
    for (const auto& group : sidebarGroups()) {
        SidebarGroup kept{group.title, {}};
        for (const SettingsPage page : group.pages)
            if (matching.contains(page))
                kept.pages.push_back(page);
        if (!kept.pages.empty())
            groups.push_back(std::move(kept));
    }
    return groups;
}

std::string folded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status))
        decomposed = source;
    icu::UnicodeString bare;
    for (int32_t at = 0; at < decomposed.length();) {
        const UChar32 c = decomposed.char32At(at);
        at += U16_LENGTH(c);
        if (u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY_MASK) & U_GC_M_MASK)
            continue;
        bare.append(c);
    }
    bare.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    bare.toUTF8String(out);
    return out;
}

} // namespace vidav::SettingsSearch

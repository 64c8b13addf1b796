#pragma once
// The help page of HelpTopic (file hlp/<topic>); HelpTopic is unchanged afterwards.
void ShowHelp();

// The group menu's list windows: the groups, the users of a group, and the
// recipients of an encryption to a group.
//
// Each is a window at column 10, row 3, with a heading on its first row and
// the lines from its third, "(none)" when there are none.  It is at least
// 39 wide and wider for longer lines, as far as the screen allows (longer
// lines are cut).  A list longer than the screen allows is shown a page at
// a time, the footer saying which lines stand and how many there are:
// Up or PgUp goes back a page, Esc or the right button ends the paging,
// any other key or click shows the next page.
#pragma once

#include <string>
#include <vector>

// The list of groups; any key or click after the last page closes it.
void ShowGroupList();
// The users of CurrentGroup, the same way.
void ShowMemberList();
// The recipients window for the members of CurrentGroup: shows them, sets
// Run.RecipientArgs from them, asks the question below the window (default
// Yes) in the dialog colours selected now, and closes.  The answer.
bool ConfirmRecipients(const std::string& question);

// The user ids of CurrentGroup in order.
std::vector<std::string> CurrentMembers();

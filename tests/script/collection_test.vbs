' Late-bound use of KqCollection: building a small tree and walking it by keys.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Dim root, group, bag, d, index, keys, key
Set root = CreateObject("Morvelane.KqCollection")
Check root.GetAttribute("ObjectID") = 2001, "ObjectID"

Set group = root.CreateChild("Group", 2001, False, d)
Check IsObject(d), "the link descriptor is handed out"
Set bag = CreateObject("Morvelane.KqAttribute")
bag.PutAttribute "Title", "leaf"
group.AddChild Empty, bag
group.AddChild 5, CreateObject("Morvelane.KqCollection")
group.CreateChild Empty, "Morvelane.KqAttribute"

Check root.ChildCount = 1, "root has one child"
Check group.ChildCount = 3, "group has three children"

keys = ""
For Each key In group
  keys = keys & key & ";"
Next
Check keys = "0;5;6;", "keys in index order, got " & keys
Check group.GetChild(0).GetAttribute("Title") = "leaf", "GetChild by index"
Check root.GetChild("Group", d, index).ChildCount = 3, "GetChild by name"
Check index = 0, "the group accepted the root as parent 0"
Check group.ParentCount = 1, "the group has one parent"
Check group.GetParent(0).ChildCount = 1, "GetParent gives the root"

group.RemoveChild 5
Check group.ChildCount = 2, "removed by index"
root.RemoveAllChildren
Check root.ChildCount = 0, "removed all"

If failures > 0 Then WScript.Quit 1
WScript.Echo "1 passed, 0 failed"

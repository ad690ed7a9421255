' A scripting client builds a tree of containers and blocks, walks it by its keys and reads
' the containers' attributes: the dual interfaces as a late-bound client sees them.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Dim top, plan, details, block, d, key, keys, child, count
Set top = CreateObject("Morvelane.KqContainer")
top.PutAttribute "Title", "Ground floor"

Set plan = top.CreateChild("Plan", 1102, False, d)
Set details = top.CreateChild(Empty, 1102)
Set block = plan.CreateChild("Walls", 1203)
plan.CreateChild Empty, 1203
details.CreateChild Empty, "Morvelane.KqVectorBlock"
d.Translate 1, 100, 50, 0

' Walk the tree: For Each runs over each node's child keys.
count = 0
keys = ""
For Each key In top
  keys = keys & key & ";"
  Set child = top.GetChild(key)
  Check child.GetAttribute("ObjectType") = "KqContainer", "child " & key & " is a container"
  Dim inner
  For Each inner In child
    Check child.GetChild(inner).GetAttribute("ObjectID") = 1203, "grandchild " & inner & " is a long 2D block"
    count = count + 1
  Next
Next
Check keys = "Plan;1;", "top's keys, got " & keys
Check count = 3, "three blocks, got " & count

Check top.GetAttribute("Title") = "Ground floor", "a container's own attribute"
Check top.GetAttribute("ObjectID") = 1102, "ObjectID"
Check plan.ParentCount = 1, "the plan has one parent"
Check block.IsEmpty, "a new block is empty"
Check block.GetParent(0).GetAttribute("ObjectID") = 1102, "the block's parent is the plan"

If failures > 0 Then WScript.Quit 1
WScript.Echo "1 passed, 0 failed"

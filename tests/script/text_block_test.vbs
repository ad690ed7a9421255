' Late-bound use of KqTextBlock: made as a container's child, given attributes, asked whether
' it holds anything, and drawn with a DrawInfo that has no device context.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Dim container, block, d, index
Set container = CreateObject("Morvelane.KqContainer")
Set block = container.CreateChild(Empty, 1200, False, d)
Check IsObject(d), "the link descriptor is handed out"
Check block.GetAttribute("ObjectID") = 1200, "ObjectID"
Check block.GetAttribute("ObjectType") = "KqTextBlock", "ObjectType"
Check block.GetAttribute("DirectionX") = True, "DirectionX"
Check block.GetAttribute("DirectionY") = False, "DirectionY"
Check block.AttributeCount = 0, "the system's entries are hidden"
Check block.IsEmpty = True, "a new block is empty"

block.PutAttribute "Title", "legend"
Check block.AttributeCount = 1, "one attribute"
Check block.Attributes.GetAttribute("Title") = "legend", "through Attributes"
Check block.ParentCount = 1, "the container is its parent"
Check block.GetParent(0, d, index).GetAttribute("ObjectID") = 1102, "GetParent gives the container"

' An empty block draws nothing and says so before it looks at DrawInfo.
Dim info
Set info = CreateObject("Morvelane.KqDescriptor")
block.Draw info
Check Err.Number = 0, "Draw of an empty block"

container.RemoveAllChildren
Check block.ParentCount = 0, "unlinked"

If failures > 0 Then WScript.Quit 1
WScript.Echo "text block script: all checks passed"

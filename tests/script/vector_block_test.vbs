' Late-bound use of KqVectorBlock and KqVectorBlockD: made as a container's child, given
' attributes and asked whether it holds anything.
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
Set block = container.CreateChild(Empty, 1203, False, d)
Check IsObject(d), "the link descriptor is handed out"
Check block.GetAttribute("ObjectID") = 1203, "ObjectID"
Check block.GetAttribute("ObjectType") = "KqVectorBlock", "ObjectType"
Check block.GetAttribute("DirectionX") = True, "DirectionX"
Check block.GetAttribute("DirectionY") = True, "DirectionY"
Check block.AttributeCount = 0, "the system's entries are hidden"
Check block.IsEmpty = True, "a new block is empty"

block.PutAttribute "Title", "plan"
block.PutAttribute "AllowRasterCompression", True
Check block.AttributeCount = 2, "two attributes"
Check block.GetAttribute("Title") = "plan", "Title"
Check block.Attributes.GetAttribute("AllowRasterCompression") = True, "through Attributes"

Check block.ParentCount = 1, "the container is its parent"
Check block.GetParent(0, d, index).GetAttribute("ObjectID") = 1102, "GetParent gives the container"
Check container.ChildCount = 1, "the container has one child"

container.RemoveAllChildren
Check block.ParentCount = 0, "unlinked"

' The double block, made the same way through its object type.
Dim blockd
Set blockd = container.CreateChild(Empty, 1206, False, d)
Check IsObject(d), "the double block's link descriptor is handed out"
Check blockd.GetAttribute("ObjectID") = 1206, "ObjectID of the double block"
Check blockd.GetAttribute("ObjectType") = "KqVectorBlockD", "ObjectType of the double block"
Check blockd.GetAttribute("DirectionY") = True, "DirectionY of the double block"
Check blockd.AttributeCount = 0, "the double block's system entries are hidden"
Check blockd.IsEmpty = True, "a new double block is empty"
blockd.PutAttribute "Title", "page"
Check blockd.Attributes.GetAttribute("Title") = "page", "the double block's Title through Attributes"
Check blockd.ParentCount = 1, "the container is the double block's parent"
Check blockd.GetParent(0, d, index).GetAttribute("ObjectID") = 1102, "GetParent gives the container"
container.RemoveAllChildren
Check blockd.ParentCount = 0, "the double block is unlinked"

If failures > 0 Then WScript.Quit 1
WScript.Echo "1 passed, 0 failed"

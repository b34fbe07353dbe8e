from fastapi import APIRouter
from . import db
from .schemas import UserOut, OrderOut

router = APIRouter()


class Base:
    pass


class User(Base):
    def display_name(self):
        return self.email


@router.get("/users/{user_id}")
async def get_user(user_id: int):
    return db.find_user(user_id)


@router.post('/orders')
@requires_auth
def create_order(order):
    return db.save(order)
